; Plays a steady square wave of about 440 Hz on sound channel 1, both outputs, full volume.
        .include "../../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        ld a, #0x80             ; sound on
        ldh (0x26), a
        ld a, #0x77             ; both output levels at maximum
        ldh (0x24), a
        ld a, #0x11             ; channel 1 to left and right
        ldh (0x25), a
        xor a                   ; no sweep
        ldh (0x10), a
        ld a, #0x80             ; 50 % duty
        ldh (0x11), a
        ld a, #0xf0             ; volume 15, no envelope
        ldh (0x12), a
        ld a, #0xd6             ; period 1750: 131072 / (2048 - 1750) Hz
        ldh (0x13), a
        ld a, #0x86             ; trigger, no length limit, period bits 8-10
        ldh (0x14), a
idle:
        jr idle

; Keeps all four sound channels busy across frame ends: every 45 frames channel 1 starts a
; falling sweep with a fading envelope, channel 2 a note with a length counter, channel 3 a
; wave, and channel 4 noise with a fading envelope; the background shade steps with each round
; so the picture changes too. Frames are counted by polling LY for line 144.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        ld a, #0x80             ; sound on
        ldh (0x26), a
        ld a, #0x77
        ldh (0x24), a
        ld a, #0xff
        ldh (0x25), a
        ld hl, #0xff30          ; wave RAM: a ramp
        ld b, #16
        ld a, #0x01
wave:
        ld (hl+), a
        add a, #0x22
        dec b
        jr nz, wave
        ld c, #0                ; round counter, shown as BGP
round:
        ld a, c
        ldh (0x47), a
        ld a, #0x1b             ; channel 1: sweep period 1, falling, shift 3
        ldh (0x10), a
        ld a, #0x80             ; duty 2
        ldh (0x11), a
        ld a, #0xf3             ; volume 15, fading every 3 steps
        ldh (0x12), a
        ld a, #0x00
        ldh (0x13), a
        ld a, #0x87             ; trigger, frequency 0x700
        ldh (0x14), a
        ld a, #0x4a             ; channel 2: duty 1, length 64 - 10
        ldh (0x16), a
        ld a, #0xa0
        ldh (0x17), a
        ld a, #0x40
        ldh (0x18), a
        ld a, #0xc6             ; trigger, length on
        ldh (0x19), a
        ld a, #0x80             ; channel 3: on, full level
        ldh (0x1a), a
        ld a, #0x20
        ldh (0x1c), a
        ld a, #0x20
        ldh (0x1d), a
        ld a, #0x86
        ldh (0x1e), a
        ld a, #0xf2             ; channel 4: volume 15, fading every 2 steps, 7-bit noise
        ldh (0x21), a
        ld a, #0x5b
        ldh (0x22), a
        ld a, #0x80
        ldh (0x23), a
        ld b, #45
        call wait_frames
        ld a, c
        add a, #0x1b
        ld c, a
        jr round

; Waits for b starts of line 144.
wait_frames:
        ldh a, (0x44)
        cp #144
        jr nz, wait_frames
in_blank:
        ldh a, (0x44)
        cp #144
        jr z, in_blank
        dec b
        jr nz, wait_frames
        ret

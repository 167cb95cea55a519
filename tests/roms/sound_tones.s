; Plays one known tone on each sound channel in turn, each for 30 frames, with 20 silent
; frames between them (10 before the first):
;   channel 1: square, 50 % duty, frequency value 1792 (512 Hz)
;   channel 2: square, 50 % duty, frequency value 1920 (1024 Hz)
;   channel 3: wave of 16 high then 16 low samples, frequency value 1856 (341 Hz)
;   channel 4: 15-bit noise, NR43 = 0x40
; All at full volume on both sides; each tone is ended by setting its volume (or the wave
; output) to 0. Frames are counted by polling LY for line 144.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        ld a, #0x80             ; sound on
        ldh (0x26), a
        ld a, #0x77             ; both master volumes full
        ldh (0x24), a
        ld a, #0xff             ; every channel to both sides
        ldh (0x25), a
        xor a
        ldh (0x10), a           ; no sweep
        ldh (0x12), a
        ldh (0x17), a
        ldh (0x1a), a
        ldh (0x21), a

        ld b, #10
        call wait_frames

        ld a, #0x80             ; channel 1: duty 2, length data 0
        ldh (0x11), a
        ld a, #0xf0             ; volume 15, no envelope
        ldh (0x12), a
        xor a                   ; x = 0x700
        ldh (0x13), a
        ld a, #0x87             ; trigger, length off
        ldh (0x14), a
        ld b, #30
        call wait_frames
        xor a
        ldh (0x12), a
        ld b, #20
        call wait_frames

        ld a, #0x80             ; channel 2
        ldh (0x16), a
        ld a, #0xf0
        ldh (0x17), a
        ld a, #0x80             ; x = 0x780
        ldh (0x18), a
        ld a, #0x87
        ldh (0x19), a
        ld b, #30
        call wait_frames
        xor a
        ldh (0x17), a
        ld b, #20
        call wait_frames

        ld hl, #0xff30          ; wave RAM: 8 bytes of 0xFF, then 8 of 0x00
        ld b, #8
        ld a, #0xff
wave_high:
        ld (hl+), a
        dec b
        jr nz, wave_high
        ld b, #8
        xor a
wave_low:
        ld (hl+), a
        dec b
        jr nz, wave_low
        xor a                   ; channel 3: length data 0
        ldh (0x1b), a
        ld a, #0x20             ; full output level
        ldh (0x1c), a
        ld a, #0x40             ; x = 0x740
        ldh (0x1d), a
        ld a, #0x80             ; output on
        ldh (0x1a), a
        ld a, #0x87
        ldh (0x1e), a
        ld b, #30
        call wait_frames
        xor a
        ldh (0x1a), a
        ld b, #20
        call wait_frames

        xor a                   ; channel 4: length data 0
        ldh (0x20), a
        ld a, #0xf0
        ldh (0x21), a
        ld a, #0x40             ; divisor code 0, shift 4, 15-bit
        ldh (0x22), a
        ld a, #0x80
        ldh (0x23), a
        ld b, #30
        call wait_frames
        xor a
        ldh (0x21), a

done:
        jr done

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

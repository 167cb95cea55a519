; MBC1 cartridge with 32 KiB of battery RAM that changes it for its first 1200 frames: at the
; V-blank of frame c (c counted from 1 in high RAM, 16 bits) it selects RAM bank c AND 3 and
; writes (c low XOR c high) at offset c / 4 of that bank. After that it only reads the RAM.
; The final RAM therefore depends on nothing but the frame count, however states rewind it.
        .area _HEADER (ABS)
        .org 0x40
        jp vblank

        .org 0x100
        nop
        jp start

        .org 0x150
start:
        di
        ld sp, #0xdffe
        xor a
        ldh (0x80), a           ; counter low
        ldh (0x81), a           ; counter high
        ld a, #0x0A
        ld (0x0000), a          ; RAM enable
        ld a, #0x01
        ld (0x6000), a          ; mode 1: 0x4000 selects the RAM bank
        ld a, #0x01
        ldh (0xff), a           ; IE: V-blank only
        xor a
        ldh (0x0f), a
        ei
idle:
        halt
        ld a, (0xbfff)          ; keep reading the RAM
        jr idle

vblank:
        push af
        push bc
        push hl
        ldh a, (0x80)
        add a, #1
        ldh (0x80), a
        ld c, a
        ldh a, (0x81)
        adc a, #0
        ldh (0x81), a
        ld b, a                 ; bc = counter
        cp #0x04                ; 1200 = 0x04B0
        jr c, write
        jr nz, done
        ld a, c
        cp #0xB0
        jr nc, done
write:
        ld a, c
        and #0x03
        ld (0x4000), a          ; RAM bank
        ld h, b
        ld l, c
        srl h
        rr l
        srl h
        rr l                    ; hl = counter / 4, below 0x2000
        ld a, h
        or #0xA0
        ld h, a
        ld a, c
        xor b
        ld (hl), a
done:
        pop hl
        pop bc
        pop af
        reti

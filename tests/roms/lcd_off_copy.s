; Copies 8 KiB of ROM into video RAM with the LCD off, waiting before each byte until STAT
; shows mode 0 or 1, as games do. Switched off, STAT reads mode 0, so no byte waits: the copy
; takes its 80 clock cycles per byte, 655360 in all, 9.3 frames of 70224. Work RAM:
;   0xC000: 1 once the LCD is off, 2 when the copy is done
;   0xC001: LY after the copy
;   0xC002: IF bits 0-1 (V-blank, LCD STAT) after the copy
;   0xC003: STAT after the copy
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        xor a
        ld (0xc000), a
        ld a, #0x40             ; LY = LYC source with LYC 0: a running LCD would request
        ldh (0x41), a
        xor a
        ldh (0x45), a
        .include "../support/lcd_off.inc"
        ldh (0x0f), a
        ld a, #1
        ld (0xc000), a

        ld de, #0x0000
        ld hl, #0x8000
        ld bc, #0x2000
copy:
        ldh a, (0x41)
        and #0x02
        jr nz, copy
        ld a, (de)
        inc de
        ld (hl+), a
        dec bc
        ld a, b
        or c
        jr nz, copy

        ldh a, (0x44)
        ld (0xc001), a
        ldh a, (0x0f)
        and #0x03
        ld (0xc002), a
        ldh a, (0x41)
        ld (0xc003), a
        ld a, #2
        ld (0xc000), a
idle:
        jr idle

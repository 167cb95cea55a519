; Known tiles at known cells, for the tile map picture: the background in 0x8800 mode
; (map entry t is tile 256 + signed t), a window and one sprite. All tile patterns are blank.
;   background cell (0, 0): entry 0x05, tile 261    cell (1, 0): entry 0x00, tile 256
;   background cell (3, 2): entry 0x80, tile 128    cell (19, 10): entry 0x7F, tile 383
;   window from picture (80, 120), its cell (0, 0): entry 0x2C, tile 300
;   sprite 0 at picture (64, 40), tile 66
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        .include "../support/lcd_off.inc"

        .include "../support/clear_vram.inc"

        ld a, #0x05
        ld (0x9800), a
        ld a, #0x80
        ld (0x9800 + 2 * 32 + 3), a
        ld a, #0x7f
        ld (0x9800 + 10 * 32 + 19), a
        ld a, #0x2c
        ld (0x9c00), a

        ld hl, #0xfe00          ; sprite table: entry 0 shown, the others off screen
        ld a, #56
        ld (hl+), a
        ld a, #72
        ld (hl+), a
        ld a, #66
        ld (hl+), a
        xor a
        ld (hl+), a
        ld b, #156
clear_oam:
        ld (hl+), a
        dec b
        jr nz, clear_oam

        xor a
        ldh (0x42), a           ; SCY
        ldh (0x43), a           ; SCX
        ld a, #120
        ldh (0x4a), a           ; WY
        ld a, #87
        ldh (0x4b), a           ; WX: picture column 80
        ld a, #0xe4
        ldh (0x47), a           ; BGP
        ld a, #0xd2
        ldh (0x48), a           ; OBP0
        ; LCD on, window map 0x9C00, window on, 0x8800 mode, background map 0x9800,
        ; sprites on, background on
        ld a, #0xe3
        ldh (0x40), a
idle:
        jr idle

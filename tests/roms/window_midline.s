; A raster effect's window switch-on: every frame the window is off from V-blank on and is
; switched on by an LCDC write during the pixel transfer of line 96. The window (WX 7, WY 0)
; shows map row 0 in colour 3 and the rows below in colour 1; the background is colour 0.
; As on the hardware, line 96 must not show the window (its start column has passed), and the
; window starts with its row 0 on line 97: lines 97-104 colour 3, 105-143 colour 1.
        .include "../support/gb_header.inc"

        .org 0x200
start:
        di
        ld sp, #0xfffe
        .include "../support/lcd_off.inc"
        .include "../support/clear_vram.inc"
        ld hl, #0x8010          ; tile 1: colour 3
        ld b, #16
        ld a, #0xff
tile1:
        ld (hl+), a
        dec b
        jr nz, tile1
        ld b, #8                ; tile 2: colour 1
tile2:
        ld a, #0xff
        ld (hl+), a
        xor a
        ld (hl+), a
        dec b
        jr nz, tile2
        ld hl, #0x9c00          ; window map row 0: tile 1; the rest tile 2
        ld b, #32
        ld a, #1
row0:
        ld (hl+), a
        dec b
        jr nz, row0
        ld bc, #0x03e0
rows:
        ld a, #2
        ld (hl+), a
        dec bc
        ld a, b
        or c
        jr nz, rows
        ld a, #0xe4
        ldh (0x47), a
        ld a, #7
        ldh (0x4b), a           ; WX
        xor a
        ldh (0x4a), a           ; WY
        ld a, #0xd1             ; on, window map 0x9C00, tiles at 0x8000, background on
        ldh (0x40), a
frame:
        ldh a, (0x44)
        cp #144
        jr nz, frame
        ld a, #0xd1
        ldh (0x40), a           ; window off for the top of the next frame
line96:
        ldh a, (0x44)
        cp #96
        jr nz, line96
transfer:
        ldh a, (0x41)
        and #3
        cp #3
        jr nz, transfer
        ld a, #0xf1
        ldh (0x40), a           ; window on
        jr frame

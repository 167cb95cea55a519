; Starts an OAM DMA at the start of line 143 of every frame, so the copy of 640 clock cycles is
; still running when the frame ends after that line's pixel transfer. The source table at
; 0xC000 holds 40 solid 8x8 sprites in a diagonal; after each copy every sprite's X moves on by
; one, so each frame shows the sprites the copy across the last frame end brought. The copy is
; waited out in high RAM, the only memory the CPU reaches during it.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        .include "../support/lcd_off.inc"
        .include "../support/clear_vram.inc"
        ld hl, #0x8010          ; tile 1: every pixel shade 3
        ld b, #16
        ld a, #0xff
solid_tile:
        ld (hl+), a
        dec b
        jr nz, solid_tile

        ld hl, #0xc000          ; sprite i: Y 16 + 3i, X 8 + 4i, tile 1, no flags
        ld b, #0
        ld c, #40
sprite_table:
        ld a, b
        add a, b
        add a, b
        add a, #16
        ld (hl+), a
        ld a, b
        add a, a
        add a, a
        add a, #8
        ld (hl+), a
        ld a, #1
        ld (hl+), a
        xor a
        ld (hl+), a
        inc b
        dec c
        jr nz, sprite_table

        ld hl, #dma_routine     ; the wait routine into high RAM at 0xFF80
        ld de, #0xff80
        ld b, #dma_routine_end - dma_routine
copy_routine:
        ld a, (hl+)
        ld (de), a
        inc de
        dec b
        jr nz, copy_routine

        ld a, #0xe4
        ldh (0x47), a           ; BGP
        ldh (0x48), a           ; OBP0
        ld a, #0x93             ; LCD on, tiles at 0x8000, sprites on, background on
        ldh (0x40), a

frame:
        ldh a, (0x44)           ; the start of line 143
        cp #142
        jr nz, frame
line_143:
        ldh a, (0x44)
        cp #143
        jr nz, line_143
        ld a, #0xc0
        call 0xff80
        ld hl, #0xc001          ; every X on by one
        ld b, #40
move:
        inc (hl)
        inc hl
        inc hl
        inc hl
        inc hl
        dec b
        jr nz, move
        jr frame

; Starts the copy from A x 0x100 and returns once it is done: 40 rounds of 4 machine cycles.
dma_routine:
        ldh (0x46), a
        ld a, #40
dma_wait:
        dec a
        jr nz, dma_wait
        ret
dma_routine_end:

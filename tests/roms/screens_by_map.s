; Two screens that share all their tile data and differ only in the map: tiles 1 (stripes) and
; 2 (a checkerboard) are loaded once, every map cell shows tile 1, and every 32 frames, in
; V-blank, the 16 cells of map row 8 from column 2 on are switched between tile 1 and tile 2.
; The LCD is switched off once, at start, to clear video RAM and show the first screen.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        call lcd_off
        call clear_vram
        ld hl, #0x9800          ; every cell of the map at 0x9800 shows tile 1
        ld bc, #0x400
        ld d, #1
        call fill
        ld de, #stripes
        ld hl, #0x8010
        call copy16
        ld de, #checkerboard
        call copy16             ; tile 2 follows tile 1
        ld a, #0xe4             ; shades 0-3 in order
        ldh (0x47), a
        ld a, #0x91             ; LCD on, tiles at 0x8000, map at 0x9800, background on
        ldh (0x40), a

        ld b, #1                ; tile number of the changing cells
        ld c, #0                ; frames on this screen
frame:
        call wait_vblank
        inc c
        ld a, c
        cp #32
        jr nz, frame
        ld c, #0
        ld a, b
        xor #3                  ; 1 <-> 2
        ld b, a
        ld hl, #0x9800 + 8 * 32 + 2
        ld d, b
        push bc
        ld bc, #16
        call fill
        pop bc
        jr frame

        .include "screens_common.inc"

stripes:
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff
checkerboard:
        .db 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55
        .db 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55

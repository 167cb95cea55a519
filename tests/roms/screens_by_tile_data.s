; Two screens that differ only in their tile data, with the LCD left on between them: every
; map cell shows tile 1, and every 32 frames, in V-blank, tile 1's pattern is swapped between
; pattern A (stripes) and pattern B (a checkerboard). The LCD is switched off once, at start,
; to clear video RAM and show screen A.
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
        ld de, #pattern_a
        ld hl, #0x8010
        call copy16
        ld a, #0xe4             ; shades 0-3 in order
        ldh (0x47), a
        ld a, #0x91             ; LCD on, tiles at 0x8000, map at 0x9800, background on
        ldh (0x40), a

        ld b, #0                ; 0 while screen A is shown
        ld c, #0                ; frames on this screen
frame:
        call wait_vblank
        inc c
        ld a, c
        cp #32
        jr nz, frame
        ld c, #0
        ld a, b
        xor #1
        ld b, a
        ld de, #pattern_a
        jr z, load
        ld de, #pattern_b
load:
        ld hl, #0x8010
        call copy16
        jr frame

        .include "screens_common.inc"

pattern_a:
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff
pattern_b:
        .db 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55
        .db 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55

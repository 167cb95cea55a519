; Shows which joypad buttons are held: eight vertical bars, one per joypad line
; (0 Right, 1 Left, 2 Up, 3 Down, 4 A, 5 B, 6 Select, 7 Start, left to right).
; A bar is black while its button is held and white otherwise. Bar i covers
; tile columns 2i+2 and 2i+3 (Game Boy x 16i+16 to 16i+31) and uses tile i+1.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        .include "../support/lcd_off.inc"

        .include "../support/clear_vram.inc"

        ld hl, #0x9800          ; 18 map rows of the bar layout
        ld d, #18
map_row:
        ld bc, #bar_row
        ld e, #32
map_byte:
        ld a, (bc)
        inc bc
        ld (hl+), a
        dec e
        jr nz, map_byte
        dec d
        jr nz, map_row

        ld a, #0xe4             ; shades 0-3 in order
        ldh (0x47), a
        ld a, #0x91             ; LCD on, tiles at 0x8000, map at 0x9800, background on
        ldh (0x40), a

frame:
        ldh a, (0x44)           ; wait for the end of V-blank, then for its start
        cp #144
        jr nc, frame
in_picture:
        ldh a, (0x44)
        cp #144
        jr c, in_picture

        ld a, #0x20             ; directions: bits 0-3 Right, Left, Up, Down (0 = held)
        ldh (0x00), a
        ldh a, (0x00)
        ldh a, (0x00)
        cpl
        and #0x0f
        ld b, a
        ld a, #0x10             ; buttons: bits 0-3 A, B, Select, Start
        ldh (0x00), a
        ldh a, (0x00)
        ldh a, (0x00)
        cpl
        and #0x0f
        swap a
        or b
        ld b, a                 ; bit i set: joypad line i held
        ld a, #0x30
        ldh (0x00), a

        ld hl, #0x8010          ; tile 1
        ld c, #8
bar:
        xor a
        srl b
        jr nc, bar_fill
        ld a, #0xff
bar_fill:
        ld d, #16
bar_byte:
        ld (hl+), a
        dec d
        jr nz, bar_byte
        dec c
        jr nz, bar
        jr frame

bar_row:
        .db 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 0, 0
        .db 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

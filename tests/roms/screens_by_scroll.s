; Two screens that share their tiles and their map and differ only in the vertical scroll:
; tile 1 (stripes) fills the map, and every 64 frames, in V-blank, SCY is switched between 0
; and 0x40. A frame counter at 0xC000 changes on every frame and the byte at 0xC001 counts
; the switches, so neither stays constant on a screen that is shown twice. The LCD stays on.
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
        xor a
        ld (0xc000), a
        ld (0xc001), a
        ldh (0x42), a
        ld a, #0xe4             ; shades 0-3 in order
        ldh (0x47), a
        ld a, #0x91             ; LCD on, tiles at 0x8000, map at 0x9800, background on
        ldh (0x40), a

        ld c, #0                ; frames on this screen
frame:
        call wait_vblank
        ld a, (0xc000)
        inc a
        ld (0xc000), a
        inc c
        ld a, c
        cp #64
        jr nz, frame
        ld c, #0
        ldh a, (0x42)
        xor #0x40
        ldh (0x42), a
        ld a, (0xc001)
        inc a
        ld (0xc001), a
        jr frame

        .include "screens_common.inc"

stripes:
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff
        .db 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff

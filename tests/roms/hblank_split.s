; A raster split chained the way demos do it: the LY = LYC interrupt at line 71 switches STAT to
; its H-blank source, and the H-blank interrupt of that line changes BGP for lines 72-143 and
; switches back to LY = LYC. V-blank restores BGP for the top. The background is tile 0 in
; colour 1 everywhere, so lines 0-71 show shade 1 (BGP 0xE4) and lines 72-143 shade 2 (0x1B).
        .area _HEADER (ABS)
        .org 0x40
        jp vblank
        .org 0x48
        jp stat
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        .include "../support/lcd_off.inc"

        ld hl, #0x8000          ; tile 0: colour 1 in every pixel
        ld b, #8
tile_row:
        ld a, #0xff
        ld (hl+), a
        xor a
        ld (hl+), a
        dec b
        jr nz, tile_row
        ld hl, #0x9800          ; both maps all tile 0, over the boot picture
        ld bc, #0x800
clear_map:
        xor a
        ld (hl+), a
        dec bc
        ld a, b
        or c
        jr nz, clear_map

        ld a, #0xe4
        ldh (0x47), a
        ld a, #71
        ldh (0x45), a           ; LYC
        ld a, #0x40             ; STAT: LY = LYC source
        ldh (0x41), a
        xor a
        ld (phase), a
        ldh (0x0f), a
        ld a, #0x03             ; V-blank and LCD STAT
        ldh (0xff), a
        ld a, #0x91
        ldh (0x40), a           ; LCD on
        ei
idle:
        halt
        jr idle

stat:
        push af
        ld a, (phase)
        or a
        jr nz, at_hblank
        ld a, #1                ; LY = LYC: wait for this line's H-blank
        ld (phase), a
        ld a, #0x08
        ldh (0x41), a
        pop af
        reti
at_hblank:
        ld a, #0x1b
        ldh (0x47), a
        xor a
        ld (phase), a
        ld a, #0x40
        ldh (0x41), a
        pop af
        reti

vblank:
        push af
        ld a, #0xe4
        ldh (0x47), a
        pop af
        reti

        .area _DATA (ABS)
        .org 0xc000
phase:
        .ds 1

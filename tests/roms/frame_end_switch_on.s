; Switches the LCD on partway through a frame. In V-blank the LCD goes off, tile 1 (colour 3)
; fills the background map, and after a wait of about half a frame (0xC001 = 1 marks it) the
; LCD goes on again with BGP 0xE4. Then a V-blank interrupt counts frames at 0xC000 while the
; program idles in HALT.
        .include "../support/gb_header.inc"

        .org 0x40               ; V-blank vector
        jp vblank

        .org 0x200
start:
        di
        ld sp, #0xfffe
        xor a
        ld (0xc000), a
        ld (0xc001), a
        .include "../support/lcd_off.inc"
        .include "../support/clear_vram.inc"
        ld hl, #0x8010          ; tile 1: both bit planes set
        ld b, #16
        ld a, #0xff
fill_tile:
        ld (hl+), a
        dec b
        jr nz, fill_tile
        ld hl, #0x9800
        ld bc, #0x0400
fill_map:
        ld a, #1
        ld (hl+), a
        dec bc
        ld a, b
        or c
        jr nz, fill_map
        ld a, #0xe4
        ldh (0x47), a
        ld bc, #1000            ; 28 clock cycles a round: about 28000 in all
wait:
        dec bc
        ld a, b
        or c
        jr nz, wait
        ld a, #1
        ld (0xc001), a
        ld a, #0x91
        ldh (0x40), a
        xor a
        ldh (0x0f), a
        ld a, #0x01             ; V-blank interrupt only
        ldh (0xff), a
        ei
idle:
        halt
        jr idle

vblank:
        push af
        ld a, (0xc000)
        inc a
        ld (0xc000), a
        pop af
        reti

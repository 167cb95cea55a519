; A battery cartridge (MBC1, 8 KiB RAM) for the program's shutdown and save-state tests.
; Cartridge RAM: 0xA000 boot count (raised at every start), 0xA001 presses of A,
; 0xA002 frame counter (changes every frame, so the RAM never stays unchanged),
; 0xA010-0xA10F the bytes i XOR 0x5A.
; Picture: vertical stripes of the four shades, scrolled left by 8 pixels per press of A.
        .include "../../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
        ld a, #0x0a             ; enable cartridge RAM
        ld (0x0000), a

        ld hl, #0xa000
        inc (hl)
        xor a
        ld (0xa001), a
        ld hl, #0xa010
        ld c, #0
pattern:
        ld a, c
        xor #0x5a
        ld (hl+), a
        inc c
        jr nz, pattern

wait_blank:
        ldh a, (0x44)
        cp #144
        jr c, wait_blank
        xor a
        ldh (0x40), a

        ld hl, #0x8000          ; tiles 0-3: solid shades 0-3
        ld c, #0
tile:
        ld a, c
        and #1
        jr z, low_clear
        ld a, #0xff
low_clear:
        ld d, a                 ; low bit plane
        ld a, c
        and #2
        jr z, high_clear
        ld a, #0xff
high_clear:
        ld e, a                 ; high bit plane
        ld b, #8
tile_row:
        ld a, d
        ld (hl+), a
        ld a, e
        ld (hl+), a
        dec b
        jr nz, tile_row
        inc c
        ld a, c
        cp #4
        jr nz, tile

        ld hl, #0x9800          ; map: column c holds tile c mod 4
        ld bc, #0x0400
map:
        ld a, l
        and #3
        ld (hl+), a
        dec bc
        ld a, b
        or c
        jr nz, map

        xor a
        ldh (0x42), a
        ldh (0x43), a
        ld a, #0xe4
        ldh (0x47), a
        ld a, #0x91
        ldh (0x40), a
        ld e, #0                ; buttons held in the last frame

frame:
        ldh a, (0x44)
        cp #144
        jr nc, frame
in_picture:
        ldh a, (0x44)
        cp #144
        jr c, in_picture

        ld hl, #0xa002
        inc (hl)

        ld a, #0x10             ; buttons: bit 0 is A (0 = held)
        ldh (0x00), a
        ldh a, (0x00)
        ldh a, (0x00)
        cpl
        and #0x01
        ld d, a
        ld a, #0x30
        ldh (0x00), a
        ld a, e
        cpl
        and d                   ; held now and not before
        ld e, d
        jr z, frame

        ld hl, #0xa001
        inc (hl)
        ldh a, (0x43)
        add a, #8
        ldh (0x43), a
        jr frame

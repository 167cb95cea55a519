; Enables cartridge RAM, fills 0xA000-0xA0FF with (index XOR 0x5A) and writes 0xC3 to the last
; byte of the 8 KiB bank, then spins without touching cartridge RAM again.
        .include "../support/gb_header.inc"
start:
        ld a, #0x0A
        ld (0x0000), a          ; MBC1 RAM enable
        ld hl, #0xA000
        ld b, #0
fill:
        ld a, b
        xor #0x5A
        ld (hl+), a
        inc b
        jr nz, fill
        ld a, #0xC3
        ld (0xBFFF), a
idle:
        jr idle

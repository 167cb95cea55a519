; Waits for LY 144, switches the LCD off and at once on again, for ever.
        .include "../support/gb_header.inc"
start:
        di
        ld sp, #0xfffe
loop:
        ldh a, (0x44)
        cp #144
        jr nz, loop
        xor a
        ldh (0x40), a
        ld a, #0x91
        ldh (0x40), a
        jr loop

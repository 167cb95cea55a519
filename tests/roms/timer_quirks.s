; The timer counts falling edges of one bit of the 16-bit divider (bit 3 with TAC 0x05), and
; TIMA's overflow takes two machine cycles. Each case starts with a DIV reset at time R and
; prints values as two hex digits and a blank, then a line feed. On the hardware:
;   DIV reset again at R+28, R+36, R+44 (counted bit 1, 0, 1), TIMA 0 from R+12:  02 02 03
;   TAC 0x04 (bit 9, which is 0) at R+36 and R+44, TAC 0x00 at R+44:             02 03 03
;   TIMA 0xFF at R+8, so it overflows at R+16; TMA 0xAB:
;     TIMA read at R+16, the zero cycle:                                          00
;     TIMA written 0x42 at R+16: the reload and the interrupt are cancelled:      42 00
;     TIMA written 0x42 at R+20, the reload cycle: TMA wins, interrupt requested: AB 04
;     TMA written 0x42 at R+20: TIMA gets it too:                                 42
; LDH writes and reads fall in their 3rd machine cycle, LD (C) and LD (HL) in their 2nd. The
; text is also shown on the screen; mGBA 0.10 shows the same except for the TAC cases, where it
; counts no edge (02 02 02).
        .include "../support/gb_header.inc"

        .macro DIV_CASE nops
        xor a
        ldh (0x04), a           ; R
        ldh (0x05), a           ; TIMA 0 at R+12
        .rept nops
        nop
        .endm
        ldh (0x04), a           ; R+24+4n
        ldh a, (0x05)
        call print_hex
        .endm

        .macro TAC_CASE value nops
        ld a, #0x05
        ldh (0x07), a
        xor a
        ldh (0x04), a           ; R
        ldh (0x05), a           ; TIMA 0 at R+12
        ld a, #value            ; R+16
        .rept nops
        nop
        .endm
        ldh (0x07), a           ; R+32+4n
        ldh a, (0x05)
        call print_hex
        .endm

; Sets TMA 0xAB, TAC 0x05, clears IF, and leaves TIMA 0xFF written at R+8 with B = 0x42,
; C = 0x05 and HL = the address given.
        .macro OVERFLOW_SETUP address
        ld a, #0xab
        ldh (0x06), a
        ld a, #0x05
        ldh (0x07), a
        xor a
        ldh (0x0f), a
        ld b, #0x42
        ld c, #0x05
        ld hl, #address
        ld a, #0xff
        ldh (0x04), a           ; R
        ldh (c), a              ; TIMA 0xFF at R+8
        .endm

start:
        di
        ld sp, #0xfffe
        call screen_text_init
        xor a
        ldh (0xff), a
        ld a, #0x05
        ldh (0x07), a

        DIV_CASE 1
        DIV_CASE 3
        DIV_CASE 5

        TAC_CASE 0x04, 1
        TAC_CASE 0x04, 3
        TAC_CASE 0x00, 3

        OVERFLOW_SETUP 0xff05
        ldh a, (c)              ; read at R+16
        call print_hex

        OVERFLOW_SETUP 0xff05
        ld (hl), b              ; written at R+16
        ldh a, (c)
        ld d, a
        ldh a, (0x0f)
        and #0x04
        ld e, a
        ld a, d
        call print_hex
        ld a, e
        call print_hex

        OVERFLOW_SETUP 0xff05
        nop
        ld (hl), b              ; written at R+20
        ldh a, (c)
        ld d, a
        ldh a, (0x0f)
        and #0x04
        ld e, a
        ld a, d
        call print_hex
        ld a, e
        call print_hex

        OVERFLOW_SETUP 0xff06
        nop
        ld (hl), b              ; TMA written at R+20
        ldh a, (c)
        call print_hex

        ld a, #10
        call print_char
        call show_text
idle:
        jr idle

print_hex:
        push af
        swap a
        call print_digit
        pop af
        call print_digit
        ld a, #0x20
        jr print_char
print_digit:
        and #0x0f
        add #0x30
        cp #0x3a
        jr c, print_char
        add #7
print_char:
        call screen_char
        ldh (0x01), a
        ld a, #0x81
        ldh (0x02), a
        ret

        .include "../support/show_text.inc"

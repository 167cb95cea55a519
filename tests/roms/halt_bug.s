; A HALT that finds an interrupt requested and enabled while IME is clear does not halt, and the
; byte after it is read twice, first as the opcode and then again as what follows. Interrupts
; stay disabled throughout. Prints as two hex digits and a blank each, then a line feed:
;   B after HALT; INC B with the timer interrupt pending:                  02
;   A and D after HALT; LD A,0x14 pending: LD A takes its own opcode 0x3E, and the 0x14 is
;   run as INC D:                                                          3E 01
;   B after HALT; INC B with nothing pending, woken by the timer later:    01
; On the hardware: "02 3E 01 01 ". The text is also shown on the screen, where mGBA 0.10 shows
; the same.
        .include "../support/gb_header.inc"

start:
        di
        ld sp, #0xfffe
        call screen_text_init
        ld a, #0x04
        ldh (0xff), a           ; IE: timer

        ldh (0x0f), a           ; timer requested
        ld b, #0
        halt
        inc b
        ld a, b
        call print_hex

        ld a, #0x04
        ldh (0x0f), a
        ld d, #0
        halt
        ld a, #0x14
        call print_hex
        ld a, d
        call print_hex

        xor a
        ldh (0x0f), a
        ld b, a
        ldh (0x05), a
        ld a, #0x05             ; timer running, 16 clock cycles a count: an overflow soon
        ldh (0x07), a
        halt
        inc b
        xor a
        ldh (0x07), a
        ld a, b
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

; Reads DIV and TIMA with LDH A,(n), whose read falls in its 3rd machine cycle, a known number
; of machine cycles after a DIV reset written by LD (C),A in its 2nd, and prints each value as
; two hex digits on the link port: the DIV cases, then the TIMA cases (TAC 0x06: 64 clock
; cycles a step), then a line feed.
; From the reset to the read there are 4 * (4 * N + 4) = 16 * (N + 1) clock cycles, where N is
; the delay loop's count, so DIV reads (N + 1) / 16 and TIMA (N + 1) / 4, rounded down.
        .include "../support/gb_header.inc"
; Clears the divider twice around a TIMA write (C = 0x04): after the first reset TIMA's
; counter bit stays low for 32 clock cycles, so neither the TIMA write nor the second reset
; meets a TIMA step. The second reset is LD (C),A, written in its 2nd machine cycle.
        .macro RESET_DIVIDER
        xor a
        ldh (c), a
        ldh (0x05), a
        ldh (c), a
        .endm

start:
        di
        ld sp, #0xfffe
        ld a, #0x06             ; TIMA running, 64 clock cycles a step
        ldh (0x07), a
        ld c, #0x04
        ld hl, #div_cases
div_next:
        ld a, (hl+)
        cp #0xff
        jr z, tima_cases_start
        ld d, a
        RESET_DIVIDER
        ld b, d                 ; 1 machine cycle
        nop                     ; 1
div_delay:
        dec b                   ; 4 a round, 3 for the last
        jr nz, div_delay
        ldh a, (0x04)           ; read in machine cycle 3
        call print_hex
        jr div_next
tima_cases_start:
        ld hl, #tima_cases
tima_next:
        ld a, (hl+)
        cp #0xff
        jr z, done
        ld d, a
        RESET_DIVIDER
        ld b, d
        nop
tima_delay:
        dec b
        jr nz, tima_delay
        ldh a, (0x05)
        call print_hex
        jr tima_next
done:
        ld a, #10
        call print_char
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
        ldh (0x01), a
        ld a, #0x81
        ldh (0x02), a
        ret

div_cases:
        .db 14, 15, 30, 31, 0xff
tima_cases:
        .db 2, 3, 14, 15, 0xff

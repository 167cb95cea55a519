; EI sets IME only after the instruction that follows it has run. Each case requests the timer
; interrupt in IF with only it enabled in IE, runs a short sequence with EI, and the handler
; prints B (counted up by the sequence) and '=' when it returned to the address the case
; expects, '!' otherwise. A case whose sequence takes no interrupt prints "--". Then a line feed.
; On the hardware: "01= -- -- 00= ". The text is also shown on the screen, where mGBA 0.10
; shows the same.
;   1. EI; INC B; INC B       taken after the first INC B
;   2. EI; DI                 nothing taken
;   3. EI; LDH (IF),A with 0  the request is dropped before it can be taken
;   4. EI; HALT               taken in the halt; the handler returns past HALT
        .area _HEADER (ABS)
        .org 0x50
        jp timer_handler
        .include "../support/gb_header.inc"

mark = 0xc000                   ; return address the case expects
taken = 0xc002                  ; 1 once the handler ran

start:
        di
        ld sp, #0xfffe
        call screen_text_init
        ld a, #0x04
        ldh (0xff), a           ; IE: timer only
        xor a
        ldh (0x07), a           ; timer stopped: only the cases request it

        ; 1
        ld hl, #case1_back
        call arm
        ei
        inc b
case1_back:
        inc b
        call report

        ; 2
        ld hl, #0
        call arm
        ei
        di
        inc b
        call report

        ; 3
        ld hl, #0
        call arm
        xor a
        ei
        ldh (0x0f), a
        di
        call report

        ; 4
        ld hl, #case4_back
        call arm
        ei
        halt
case4_back:
        di
        call report

        ld a, #10
        call print_char
        call show_text
idle:
        jr idle

; Sets the expected return address from HL, clears B and the taken flag, requests the timer
; interrupt.
arm:
        ld a, l
        ld (mark), a
        ld a, h
        ld (mark + 1), a
        xor a
        ld (taken), a
        ld b, a
        ld a, #0x04
        ldh (0x0f), a
        ret

; Prints "--" when no interrupt was taken; clears any request left.
report:
        ld a, (taken)
        or a
        jr nz, report_done
        ld a, #0x2d
        call print_char
        ld a, #0x2d
        call print_char
        ld a, #0x20
        call print_char
report_done:
        xor a
        ldh (0x0f), a
        ret

timer_handler:
        push af
        push hl
        ld a, b
        call print_hex_only
        ld hl, #4
        add hl, sp              ; the return address, under AF and HL
        ld a, (mark)
        cp (hl)
        jr nz, handler_wrong
        inc hl
        ld a, (mark + 1)
        cp (hl)
        jr nz, handler_wrong
        ld a, #0x3d             ; '='
        jr handler_print
handler_wrong:
        ld a, #0x21             ; '!'
handler_print:
        call print_char
        ld a, #0x20
        call print_char
        ld a, #1
        ld (taken), a
        pop hl
        pop af
        ret                     ; IME stays off

print_hex_only:
        push af
        swap a
        call print_digit
        pop af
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

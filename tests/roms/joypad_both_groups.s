; P1 with both groups selected shows the AND of both; a line falling to 0 requests the joypad
; interrupt, which ends HALT even with interrupts disabled. Prints on the link port, as two hex
; digits and a blank each:
;   P1 after each of three wakes with both groups selected (the input presses Down, then A,
;   then Left and B together, releasing each before the next), the CPU halted in between;
;   P1 after a wake with only the buttons selected while Down and then Select are pressed (Down
;   is not shown, so only Select wakes it);
;   IF bit 4 after selecting the directions while Down is still held;
; then a line feed. On the hardware: "C7 CE CD DB 10 ". The text is also shown on the screen,
; where mGBA 0.10 shows the same with the same input.
        .include "../support/gb_header.inc"

start:
        di
        ld sp, #0xfffe
        call screen_text_init
        xor a
        ldh (0x07), a           ; timer stopped
        ld a, #0x10
        ldh (0xff), a           ; IE: joypad only
        xor a
        ldh (0x00), a           ; both groups

        ld b, #3
both:
        call wait_released
        xor a
        ldh (0x0f), a
        halt
        nop
        ldh a, (0x00)
        call print_hex
        dec b
        jr nz, both

        call wait_released
        ld a, #0x10             ; buttons only
        ldh (0x00), a
        xor a
        ldh (0x0f), a
        halt
        nop
        ldh a, (0x00)
        call print_hex

        xor a
        ldh (0x0f), a
        ld a, #0x20             ; directions only: Down, still held, now shows
        ldh (0x00), a
        ldh a, (0x0f)
        and #0x10
        call print_hex

        ld a, #10
        call print_char
        call show_text
idle:
        jr idle

; Waits until no key of the selected groups is held.
wait_released:
        ldh a, (0x00)
        and #0x0f
        cp #0x0f
        jr nz, wait_released
        ret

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

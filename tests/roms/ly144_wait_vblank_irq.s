; Waits for LY to read exactly 144 with LDH A,(0x44); CP 0x90; JR NZ while V-blank interrupts
; are enabled and the V-blank handler runs for about 300 machine cycles, longer than a line.
; LDH reads LY in its 3rd machine cycle, so it can see 144 before the interrupt is taken; a
; read that always came before the line change would see every value but 144-146 for ever.
; Prints "LY 144 seen" on the link port once the loop has ended three times, then idles.
        .include "../support/gb_header.inc"

        .org 0x40               ; V-blank vector
        jp vblank

        .org 0x200
start:
        di
        ld sp, #0xfffe
        xor a
        ld (0xc000), a          ; handler runs
        ldh (0x0f), a
        ld a, #0x01             ; V-blank interrupt only
        ldh (0xff), a
        ei
        ld d, #3
wait_144:
        ldh a, (0x44)
        cp #0x90
        jr nz, wait_144
        dec d
        jr z, done
leave_144:                      ; the same V-blank must not count twice
        ldh a, (0x44)
        cp #0x90
        jr z, leave_144
        jr wait_144
done:
        di
        ld hl, #message
print:
        ld a, (hl+)
        or a
        jr z, idle
        ldh (0x01), a
        ld a, #0x81
        ldh (0x02), a
        jr print
idle:
        jr idle

; About 300 machine cycles, one to 31 more from frame to frame so the loop meets the line
; change at every point of its 8 machine cycles within 32 frames, whatever the phase it starts in.
vblank:
        push af
        push bc
        ld a, (0xc000)
        inc a
        ld (0xc000), a
        bit 0, a                ; one machine cycle more when bit 0 is set (jump taken)
        jr nz, odd
odd:
        bit 1, a                ; two more when bit 1 is set
        jr nz, two_a
two_a:
        bit 1, a
        jr nz, two_b
two_b:
        rrca                    ; bits 2-4: four machine cycles a step
        rrca
        and #7
        add #66
        ld b, a
delay:
        dec b                   ; 4 machine cycles a round with the jump
        jr nz, delay
        pop bc
        pop af
        reti

message:
        .ascii "LY 144 seen"
        .db 10, 0

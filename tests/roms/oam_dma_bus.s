; OAM DMA as the CPU sees it, from a routine in high RAM. Work RAM holds 0x40 + i at C000 + i
; and 0x80 + i at C200 + i, video RAM 0x33 at 8000, and C0F0 holds 0x11. During a copy from
; C000 the routine reads (HL) = C000 twice, video RAM, the sprite table and writes 0x77 to C0F0;
; later it starts a copy from C000 and restarts it from C200 while bytes move. Results at C100:
; the two reads of C000 (the bytes being moved then: 0, after the set-up cycle, and 2), video
; RAM (the other bus: 0x33), the sprite table (0xFF), C0F0 (the write was lost: 0x11), (HL)
; right after the restart (the new copy's byte 0: 0x80), sprite table bytes 0 and 159 at the
; end (0x80, 0x1F), DMA read back (0xC2).
        .include "../support/gb_header.inc"

        .org 0x200
start:
        di
        ld sp, #0xfffe
        ld hl, #0xc000
        ld b, #0
fill:
        ld a, l
        add a, #0x40
        ld (hl), a
        inc h
        inc h
        add a, #0x40
        ld (hl), a
        dec h
        dec h
        inc l
        dec b
        jr nz, fill
        ld a, #0x33
        ld (0x8000), a
        ld a, #0x11
        ld (0xc0f0), a
        ld hl, #routine
        ld c, #0x80
        ld b, #(routine_end - routine)
copy:
        ld a, (hl+)
        ldh (c), a
        inc c
        dec b
        jr nz, copy
        call 0xff80
        ld hl, #0xffd0
        ld de, #0xc100
        ld b, #6
results:
        ld a, (hl+)
        ld (de), a
        inc de
        dec b
        jr nz, results
        ld a, (0xfe00)
        ld (de), a
        inc de
        ld a, (0xfe9f)
        ld (de), a
        inc de
        ldh a, (0x46)
        ld (de), a
idle:
        halt
        jr idle

; Copied to 0xFF80 and run there.
routine:
        ld hl, #0xc000
        ld a, #0xc0
        ldh (0x46), a
        ld b, (hl)
        ld c, (hl)
        ld a, (0x8000)
        ld d, a
        ld a, (0xfe00)
        ld e, a
        ld a, #0x77
        ld (0xc0f0), a
        ld a, #40
wait1:
        dec a
        jr nz, wait1
        ld a, b
        ldh (0xd0), a
        ld a, c
        ldh (0xd1), a
        ld a, d
        ldh (0xd2), a
        ld a, e
        ldh (0xd3), a
        ld a, (0xc0f0)
        ldh (0xd4), a
        ld a, #0xc0
        ldh (0x46), a
        ld a, #20
wait2:
        dec a
        jr nz, wait2
        ld a, #0xc2
        ldh (0x46), a
        ld b, (hl)
        ld a, b
        ldh (0xd5), a
        ld a, #40
wait3:
        dec a
        jr nz, wait3
        ret
routine_end:

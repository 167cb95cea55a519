; Never touches video RAM or the LCD registers, so the screen shows what the boot ROM left: the
; header's logo and the registered mark. Stores the registers it starts with at 0xC000:
; F A C B E D L H, then SP low and high (none of these instructions changes a flag).
        .include "../support/gb_header.inc"
start:
        ld (0xc008), sp
        ld sp, #0xc008
        push hl
        push de
        push bc
        push af
        ld sp, #0xfffe
idle:
        jr idle

; A 16 KB MSX cartridge that shows a screen of text and then waits.
; It uses only BIOS calls that C-BIOS has, so it runs on the free machines of openMSX.
; Assembled with pasmo: pasmo --bin demo.asm demo.rom

INITXT  equ     006Ch           ; text screen 0 (40 columns)
CHPUT   equ     00A2h           ; print the character in A
LINL40  equ     0F3AEh          ; width of screen 0
FORCLR  equ     0F3E9h          ; colours: foreground, background, border
BAKCLR  equ     0F3EAh
BDRCLR  equ     0F3EBh
CHGCLR  equ     0062h

        org     4000h

        db      "AB"            ; cartridge header: the ID, then the start address
        dw      start
        dw      0, 0, 0         ; no statement, device or BASIC text
        ds      6, 0

start:
        ld      a, 40
        ld      (LINL40), a
        ld      a, 15           ; white on dark blue
        ld      (FORCLR), a
        ld      a, 4
        ld      (BAKCLR), a
        ld      (BDRCLR), a
        call    INITXT
        call    CHGCLR
        ld      hl, text
print:
        ld      a, (hl)
        or      a
        jr      z, done
        call    CHPUT
        inc     hl
        jr      print
done:
        ei
wait:
        halt                    ; nothing else to do: sleep from one interrupt to the next
        jr      wait

text:
        db      "PINORUN DEMO CARTRIDGE", 13, 10
        db      "======================", 13, 10
        db      13, 10
        db      "This is a real MSX, emulated by openMSX", 13, 10
        db      "with the free C-BIOS ROMs.", 13, 10
        db      13, 10
        db      "Pinorun took this cartridge from its", 13, 10
        db      "settings, started the emulator and", 13, 10
        db      "waits until you close its window.", 13, 10
        db      13, 10
        db      "Disks from LZH archives go in the same", 13, 10
        db      "way and come back with what the MSX", 13, 10
        db      "wrote on them.", 13, 10
        db      13, 10
        db      "Close this window to return.", 0

        ds      8000h - $, 0FFh ; fill the cartridge to 16 KB

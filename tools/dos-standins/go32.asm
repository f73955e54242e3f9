; A stand-in for the DOS extender GO32.EXE, in real mode: "GO32 PROGRAM ARGS" starts PROGRAM as a child
; (int 21h, 4B00h) with ARGS as its command tail and ends with the child's exit level. When the child
; cannot be started it says so and ends with level 255.
%include "mz.inc"
        MZ_HEADER

start:
        mov ax, cs
        mov ds, ax
        mov [psp], es
        ; Give back the memory above our own image, so the child has room.
        mov bx, 16 + (mz_image_len + 15) / 16 + 1
        mov ah, 0x4a
        int 0x21
        ; The command tail: " PROGRAM ARGS\r" at PSP:80h.
        push ds
        mov ax, [psp]
        mov ds, ax
        mov si, 0x81
        xor ch, ch
        mov cl, [0x80]
        push cs
        pop es
        mov di, tail
        rep movsb
        xor al, al
        stosb
        pop ds
        ; The first word is the program.
        mov si, tail
.skip:  cmp byte [si], ' '
        jne .word
        inc si
        jmp .skip
.word:  mov di, program
.copy:  mov al, [si]
        cmp al, ' '
        je .wend
        cmp al, 9
        je .wend
        cmp al, 0
        je .wend
        cmp al, 13
        je .wend
        stosb
        inc si
        jmp .copy
.wend:  mov byte [di], 0
        cmp di, program
        je failed
        ; The rest is the child's command tail: count, text, CR.
        mov di, childtail + 1
        xor cx, cx
.rest:  mov al, [si]
        cmp al, 0
        je .rend
        cmp al, 13
        je .rend
        stosb
        inc si
        inc cx
        jmp .rest
.rend:  mov byte [di], 13
        mov [childtail], cl
        mov [pb_tail + 2], cs
        mov ax, [psp]
        mov [pb_fcb1 + 2], ax
        mov [pb_fcb2 + 2], ax
        mov [save_ss], ss
        mov [save_sp], sp
        push cs
        pop es
        mov bx, paramblock
        mov dx, program
        mov ax, 0x4b00
        int 0x21
        cli
        mov ss, [cs:save_ss]
        mov sp, [cs:save_sp]
        sti
        push cs
        pop ds
        jc failed
        mov ah, 0x4d
        int 0x21
        mov ah, 0x4c
        int 0x21

failed:
        mov dx, s_failed
        mov ah, 9
        int 0x21
        mov ax, 0x4cff
        int 0x21

s_failed:   db 'GO32: the program cannot be started', 13, 10, '$'
psp:        dw 0
save_ss:    dw 0
save_sp:    dw 0
paramblock: dw 0                ; the environment of GO32 itself
pb_tail:    dw childtail, 0
pb_fcb1:    dw 0x5c, 0
pb_fcb2:    dw 0x6c, 0
program:    times 130 db 0
tail:       times 130 db 0
childtail:  times 130 db 0
        MZ_STACK 512

; A stand-in for fMSX-DOS (FMSX-DOS.EXE) and fMSX-AT (FMSXAT.EXE), in real mode.
;
; It reads its options from the response file named after "@" on its command line, or from FMSX.CFG
; in the current folder when there is no "@" (as fMSX-AT does). Every disk image named after -diska or
; -diskb (";"-separated pieces each count) is opened for reading and writing and gets the eight bytes
; "PINORUNA" (drive A) or "PINORUNB" (drive B) at offset 16. What it received goes into FMSXLOG.TXT in
; the current folder:
;
;     prog=FMSX-DOS
;     tail= @FMSX.CFG
;     cfg=-rom 1,1 ... -diska C:\DISKS\GAME.DSK ...
;     disk=C:\DISKS\GAME.DSK ok          ("failed" when it could not be opened or written)
;     level=7
;
; STANDIN.CTL in the current folder, when present, holds requests separated by blanks or lines:
; "exit LEVEL" ends with that exit level (else 0), "wait MILLISECONDS" stays running that long first.
%ifndef PROGNAME
%define PROGNAME 'FMSX-DOS'
%endif

%include "mz.inc"
        MZ_HEADER

CFGSIZE equ 4096
PATHSIZE equ 260

start:
        mov ax, cs
        mov ds, ax
        mov [psp], es
        push cs
        pop es
        ; Copy the command tail (PSP:80h) into our segment.
        push ds
        mov ds, [cs:psp]
        mov si, 0x81
        xor ch, ch
        mov cl, [0x80]
        mov di, tail
        rep movsb
        xor al, al
        stosb
        pop ds
        mov si, tail
.find:  mov al, [si]
        cmp al, 0
        je .nocfg
        cmp al, 13
        je .nocfg
        inc si
        cmp al, '@'
        jne .find
        mov di, cfgname
.name:  mov al, [si]
        call isend
        je .named
        stosb
        inc si
        jmp .name
.named: mov byte [di], 0
.nocfg:
        ; Read the options.
        mov dx, cfgname
        mov ax, 0x3d00
        int 0x21
        jc .nofile
        mov bx, ax
        mov ah, 0x3f
        mov cx, CFGSIZE - 1
        mov dx, cfgbuf
        int 0x21
        jc .close
        mov [cfglen], ax
.close: mov ah, 0x3e
        int 0x21
.nofile:
        mov bx, [cfglen]
        mov byte [cfgbuf + bx], 0
        ; The log.
        mov dx, logname
        mov ah, 0x3c
        xor cx, cx
        int 0x21
        jc .nolog
        mov [logh], ax
.nolog:
        mov si, s_prog
        call wlog
        mov si, s_tail
        call wlog
        mov si, tail
        call wlog
        mov si, s_crlf
        call wlog
        mov si, s_cfg
        call wlog
        mov si, cfgbuf
        call wlog
        mov si, s_crlf
        call wlog
        ; The disks.
        mov si, cfgbuf
.token: call skipws
        cmp byte [si], 0
        je .disksdone
        mov bx, si
        call tokend
        cmp cx, 6
        jne .token
        push si
        mov si, bx
        mov di, s_disk
        mov cx, 5
        repe cmpsb
        pop si
        jne .token
        mov al, [bx + 5]
        sub al, 'a' - 'A'
        cmp al, 'A'
        je .drive
        cmp al, 'B'
        jne .token
.drive: mov [marker + 7], al
        call skipws
.piece: mov di, pathbuf
.pcopy: mov al, [si]
        cmp al, ';'
        je .pend
        call isend
        je .pend
        inc si
        cmp di, pathbuf + PATHSIZE - 1     ; a longer path is cut, never written past the buffer
        jae .pcopy
        stosb
        jmp .pcopy
.pend:  mov byte [di], 0
        cmp di, pathbuf
        je .pnext
        push si
        call disk
        pop si
.pnext: cmp byte [si], ';'
        jne .token
        inc si
        jmp .piece
.disksdone:
        call control
        mov si, s_level
        call wlog
        mov ax, [level]
        mov di, numbuf
        call utoa
        mov si, numbuf
        call wlog
        mov si, s_crlf
        call wlog
        mov bx, [logh]
        test bx, bx
        jz .waiting
        mov ah, 0x3e
        int 0x21
.waiting:
        ; Wait: the BIOS tick count at 0040:006C grows 18.2 times a second (one tick is 55 ms).
        mov ax, [waitms]
        xor dx, dx
        mov bx, 55
        div bx
        mov cx, ax
        jcxz .exit
        push ds
        mov ax, 0x40
        mov ds, ax
        mov bx, [0x6c]
.tick:  sti
        hlt
        mov ax, [0x6c]
        sub ax, bx
        cmp ax, cx
        jb .tick
        pop ds
.exit:  mov al, [level]
        mov ah, 0x4c
        int 0x21

; Opens the disk image named in pathbuf and writes the marker at offset 16; logs the outcome.
disk:
        mov si, s_diskeq
        call wlog
        mov si, pathbuf
        call wlog
        mov dx, pathbuf
        mov ax, 0x3d02
        int 0x21
        jc .failed
        mov [diskh], ax
        mov bx, ax
        mov ax, 0x4200
        xor cx, cx
        mov dx, 16
        int 0x21
        jc .closefail
        mov bx, [diskh]
        mov ah, 0x40
        mov cx, 8
        mov dx, marker
        int 0x21
        jc .closefail
        cmp ax, 8
        jne .closefail
        mov bx, [diskh]
        mov ah, 0x3e
        int 0x21
        jc .failed
        mov si, s_ok
        jmp wlog
.closefail:
        mov bx, [diskh]
        mov ah, 0x3e
        int 0x21
.failed:
        mov si, s_failed
        jmp wlog

; Reads STANDIN.CTL: "exit LEVEL", "wait MILLISECONDS".
control:
        mov dx, ctlname
        mov ax, 0x3d00
        int 0x21
        jc .none
        mov bx, ax
        mov ah, 0x3f
        mov cx, 255
        mov dx, ctlbuf
        int 0x21
        jc .close
        mov di, ax
        mov byte [ctlbuf + di], 0
.close: mov ah, 0x3e
        int 0x21
        mov si, ctlbuf
.next:  call skipws
        cmp byte [si], 0
        je .none
        mov bx, si
        call tokend
        cmp cx, 4
        jne .next
        mov eax, [bx]
        cmp eax, 'exit'
        je .exitreq
        cmp eax, 'wait'
        jne .next
        call number
        mov [waitms], ax
        jmp .next
.exitreq:
        call number
        mov [level], ax
        jmp .next
.none:  ret

; The decimal number after SI's blanks, in AX; SI after it.
number:
        call skipws
        xor ax, ax
.digit: mov dl, [si]
        sub dl, '0'
        cmp dl, 9
        ja .done
        mov cx, 10
        push dx
        mul cx
        pop dx
        xor dh, dh
        add ax, dx
        inc si
        jmp .digit
.done:  ret

; ZF set when AL ends a word: blank, tab, CR, LF or zero.
isend:
        cmp al, ' '
        je .r
        cmp al, 9
        je .r
        cmp al, 13
        je .r
        cmp al, 10
        je .r
        cmp al, 0
.r:     ret

skipws:
        mov al, [si]
        cmp al, 0
        je .r
        call isend
        jne .r
        inc si
        jmp skipws
.r:     ret

; SI moves to the end of the word at SI; CX is its length.
tokend:
        xor cx, cx
.l:     mov al, [si]
        call isend
        je .r
        inc si
        inc cx
        jmp .l
.r:     ret

; Writes the zero-ended text at SI into the log.
wlog:
        mov dx, si
        xor cx, cx
.len:   cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .len
.write: mov bx, [logh]
        test bx, bx
        jz .r
        jcxz .r
        mov ah, 0x40
        int 0x21
.r:     ret

; AX as decimal text at DI, zero-ended.
utoa:
        mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.out:   pop ax
        add al, '0'
        stosb
        loop .out
        mov byte [di], 0
        ret

s_prog:     db 'prog=', PROGNAME, 13, 10, 0
s_tail:     db 'tail=', 0
s_cfg:      db 'cfg=', 0
s_diskeq:   db 'disk=', 0
s_ok:       db ' ok', 13, 10, 0
s_failed:   db ' failed', 13, 10, 0
s_level:    db 'level=', 0
s_crlf:     db 13, 10, 0
s_disk:     db '-disk'
marker:     db 'PINORUNA'
logname:    db 'FMSXLOG.TXT', 0
ctlname:    db 'STANDIN.CTL', 0
cfgname:    db 'FMSX.CFG', 0
            times 128 db 0
psp:        dw 0
logh:       dw 0
diskh:      dw 0
cfglen:     dw 0
level:      dw 0
waitms:     dw 0
numbuf:     times 8 db 0
tail:       times 130 db 0
pathbuf:    times PATHSIZE db 0
ctlbuf:     times 256 db 0
cfgbuf:     times CFGSIZE db 0
        MZ_STACK 1024

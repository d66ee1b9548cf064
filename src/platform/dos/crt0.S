/* Entry of the .COM: DOS loads it at offset 100h with CS = DS = ES = SS and
   SP near the top of the segment. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        /* The BSS is not in the file: clear it before any C++ code runs. */
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        /* The compiled code addresses the stack through ESP. */
        movzwl  %sp, %esp
        calll   dos_start_up
        pushl   dos_argv_pointer
        pushl   dos_argc
        calll   main
        movb    $0x4c, %ah
        int     $0x21

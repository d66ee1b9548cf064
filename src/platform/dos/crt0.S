/* Entry of the .COM: DOS loads it at offset 100h with CS = DS = ES = SS and
   SP near the top of the segment. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        /* With less than a whole segment DOS puts the stack lower: it must
           still sit above the BSS with room to grow. */
        cmpw    $__bss_end + 0x1000, %sp
        jb      no_memory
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

no_memory:
        movb    $0x09, %ah
        movw    $no_memory_text, %dx
        int     $0x21
        movw    $0x4c01, %ax
        int     $0x21
no_memory_text:
        .ascii  "ERROR: Not enough memory.\r\n$"

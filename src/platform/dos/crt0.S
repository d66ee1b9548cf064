/* Entry of the .COM: DOS loads it at offset 100h with CS = DS = ES = SS and
   SP near the top of the segment. Everything up to the processor test must
   run on an 8086: the rest of the program is 386 code, which an older
   processor would take for other instructions or refuse as invalid. */
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        /* FLAGS bits 12 to 15 are always set on an 8086 or 8088 and always
           clear in real mode on a 286; a 386 lets bits 12 to 14 be set.
           The flags as found are put back after the test. */
        pushfw
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no_386
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0x7000, %ax
        jz      no_386
        popfw
        /* Files are created with function 5Bh, and a disk error is answered
           with Fail: both need DOS 3.0. */
        movb    $0x30, %ah
        int     $0x21
        cmpb    $3, %al
        jb      old_dos
        /* The memory DOS gave the program ends at the segment in the PSP's
           word at offset 2. SP says nothing of it: some DOSes (DOSBox) set
           FFFEh whatever the size. With less than a whole segment the stack
           goes to the top of what was given; it must still sit above the
           BSS with room to grow. */
        movw    %cs, %ax
        movw    2, %bx
        subw    %ax, %bx
        cmpw    $0x1000, %bx
        jae     whole_segment
        shlw    $4, %bx
        movw    %bx, %sp
whole_segment:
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

no_386:
        movw    $no_386_text, %dx
        jmp     refuse
old_dos:
        movw    $old_dos_text, %dx
        /* DOS 1 has no exit with a status: it ends a .COM with int 20h. */
        cmpb    $2, %al
        jae     refuse
        movb    $0x09, %ah
        int     $0x21
        int     $0x20
no_memory:
        movw    $no_memory_text, %dx
refuse:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c01, %ax
        int     $0x21

no_386_text:
        .ascii  "ERROR: TINVEX needs a 386 or later.\r\n$"
old_dos_text:
        .ascii  "ERROR: TINVEX needs DOS 3.0 or later.\r\n$"
no_memory_text:
        .ascii  "ERROR: Not enough memory.\r\n$"

/* The DOS build's block step (doc/ARCHITECTURE.md, "The scan"): items from
   the read buffer until one needs the program's own rules. Each byte is a lodsb and a jump through a table of
   256 handlers, so a known single pixel costs two instructions and the
   pixel counter is not touched: it is kept as the pointer plus a bias
   (counter = bias + SI), which only runs change. A run's value byte goes
   through a second table, of known and new values.

   An end mark at the limit stops the loop without a compare per byte: the
   byte 0xC0 (a run of none, which encoders do not write), whose handlers in
   both tables look whether it is the mark. The limit is where a single
   pixel would bring the counter to the stop, so a run that moves that point
   closer moves the mark; runs of one, which move it away, leave it, and on
   reaching it the mark moves on if it can.

   A new value is where the loop ends, unless its item lies wholly in a
   line's padding (its column is one division away), where the rule notes
   nothing: such items are taken as known ones, so padded lines need no
   stop of their own.

   In and out through scan_items_state; the tables and the state are this
   file's, block_scan_dos.cpp fills them. calll/retl.
   Registers: SI the next byte, DI the mark, EDX the bias, EBP the highest
   bias at which a single pixel just before the mark stays below the stop,
   EAX the byte (its upper bits always 0), EBX the tables: 256 handlers of
   bytes, 256 of values, and where the value 0xC0 goes when it is no mark. */
        .code16
        .section .text.scan_items, "ax", @progbits

        .set    NEXT, scan_items_state
        .set    BIAS, scan_items_state + 8
        .set    STOP_1, scan_items_state + 12
        .set    UNDER, scan_items_state + 16
        .set    END, scan_items_state + 20
        .set    TABLES, scan_items_state + 24
        .set    LINE_BYTES, scan_items_state + 28
        .set    LINE_PIXELS, scan_items_state + 32
        .set    MARK, 0xC0

        .globl  scan_items
scan_items:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movzwl  NEXT, %esi
        movzwl  scan_items_state + 4, %edi      /* the limit */
        movl    BIAS, %edx
        movzwl  TABLES, %ebx
        xorl    %eax, %eax
        movb    (%di), %al
        movb    %al, UNDER
        movb    $MARK, (%di)
        movl    STOP_1, %ebp
        subl    %edi, %ebp
        .globl  scan_item_next
scan_item_next:
        lodsb
        jmpw    *(%ebx, %eax, 2)

/* A run of one (0xC1): one pixel for two bytes, so the bias goes down. */
        .globl  scan_item_single_run
scan_item_single_run:
        decl    %edx
        lodsb
        jmpw    *512(%ebx, %eax, 2)

/* Any longer run, its marker in AL. Above EBP the mark moves closer, unless
   the run itself reaches the stop. */
        .globl  scan_item_run
scan_item_run:
        leal    -0xC2(%edx, %eax), %edx /* + length - 2 bytes */
        cmpl    %ebp, %edx
        jg      run_near_stop
        lodsb
        jmpw    *512(%ebx, %eax, 2)
run_near_stop:
        movl    STOP_1, %ecx
        subl    %edx, %ecx              /* where a pixel would now reach the stop */
        cmpl    %ecx, %esi
        jge     undo_run
        call    move_mark
        movl    %edx, %ebp
        lodsb
        jmpw    *512(%ebx, %eax, 2)

/* 0xC0 as a marker: the mark itself, or a run of none. */
        .globl  scan_item_zero_run
scan_item_zero_run:
        cmpw    %di, %si
        jbe     scan_item_run
        decw    %si
        jmp     at_mark

/* 0xC0 as a run's value: the mark under a run's marker, or a plain value. */
        .globl  scan_item_zero_value
scan_item_zero_value:
        cmpw    %di, %si
        jbe     1f
        subw    $2, %si
        movzbl  (%si), %ecx
        subl    %ecx, %edx
        addl    $0xC2, %edx
        jmp     at_mark
1:      jmpw    *1024(%ebx)

/* A run's value not in the list yet: the run goes back, marker and all,
   unless it lies wholly in a line's padding, where it notes nothing. */
        .globl  scan_item_new_value
scan_item_new_value:
        cmpl    $0, LINE_BYTES
        je      2f
        movzbl  -2(%si), %ecx
        subb    $0xC0, %cl              /* its length */
        pushl   %edx
        addl    %esi, %edx              /* the counter after it */
        movl    %edx, %eax
        subl    %ecx, %eax              /* and where it starts */
        xorl    %edx, %edx
        divl    LINE_BYTES              /* EDX: the column it starts in */
        cmpl    LINE_PIXELS, %edx
        jb      1f                      /* among the pixels */
        addl    %edx, %ecx
        cmpl    LINE_BYTES, %ecx
        ja      1f                      /* on into the next line */
        popl    %edx
        xorl    %eax, %eax
        jmp     scan_item_next
1:      popl    %edx
2:      decw    %si
undo_run:
        decw    %si
        movzbl  (%si), %ecx
        subl    %ecx, %edx
        addl    $0xC2, %edx
        jmp     done

/* The item at SI reached the mark. Runs of one since it was placed may have
   made room beyond it, up to the end of the data: then it moves on, and the
   item is read again. */
at_mark:
        cmpw    END, %di
        je      done
        movl    STOP_1, %ecx
        subl    %edx, %ecx              /* where a pixel would reach the stop */
        cmpl    %edi, %ecx
        jle     done
        cmpl    END, %ecx
        jle     1f
        movl    END, %ecx
1:      call    move_mark
        movl    STOP_1, %ebp
        subl    %edi, %ebp
        jmp     scan_item_next

/* The mark from DI to CX, the byte under it put back. */
move_mark:
        movb    UNDER, %al
        movb    %al, (%di)
        movw    %cx, %di
        movb    (%di), %al
        movb    %al, UNDER
        movb    $MARK, (%di)
        xorl    %eax, %eax
        retw

/* A single pixel not in the list yet; in a line's padding it notes
   nothing and the loop goes on. */
        .globl  scan_item_new_pixel
scan_item_new_pixel:
        cmpl    $0, LINE_BYTES
        je      1f
        pushl   %edx
        leal    -1(%edx, %esi), %eax    /* where it starts */
        xorl    %edx, %edx
        divl    LINE_BYTES              /* EDX: its column */
        cmpl    LINE_PIXELS, %edx
        popl    %edx
        jb      1f
        xorl    %eax, %eax
        jmp     scan_item_next
1:      decw    %si
done:
        movb    UNDER, %al
        movb    %al, (%di)
        movw    %si, NEXT
        movl    %edx, BIAS
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .bss.scan_items, "aw", @nobits
        .balign 4
        .globl  scan_items_state, scan_item_tables
scan_items_state:
        .skip   36
scan_item_tables:
        .skip   2 * 1028

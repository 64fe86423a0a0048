/* A host function that records every register and the flags it is entered
 * with, and a caller that enters a routine with chosen values in all of them:
 * together they show what a binder hands on.
 *
 *   uint32_t RegistersAtEntry[8]   EAX ECX EDX EBX ESI EDI EBP EFLAGS
 *   uint32_t __cdecl RecordRegisters(void)        returns 0x600DCA11
 *   void __cdecl CallWithRegisters(const void *target, const uint32_t values[8])
 *       calls target with no arguments and every register and the flags
 *       set from values[] (same order); the direction flag stays clear.
 */
        .bss
        .balign 4
        .globl  _RegistersAtEntry
_RegistersAtEntry:
        .space  32
callTarget:
        .space  4
savedStack:
        .space  4

        .text
        .globl  _RecordRegisters
_RecordRegisters:
        pushfl                          /* first: nothing below may touch the flags */
        popl    _RegistersAtEntry+28
        movl    %eax, _RegistersAtEntry
        movl    %ecx, _RegistersAtEntry+4
        movl    %edx, _RegistersAtEntry+8
        movl    %ebx, _RegistersAtEntry+12
        movl    %esi, _RegistersAtEntry+16
        movl    %edi, _RegistersAtEntry+20
        movl    %ebp, _RegistersAtEntry+24
        movl    $0x600DCA11, %eax
        ret

        .globl  _CallWithRegisters
_CallWithRegisters:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %esp, savedStack
        movl    20(%esp), %eax
        movl    %eax, callTarget
        movl    24(%esp), %eax          /* values */
        pushl   28(%eax)
        popfl                           /* mov and call leave the flags alone */
        movl    4(%eax), %ecx
        movl    8(%eax), %edx
        movl    12(%eax), %ebx
        movl    16(%eax), %esi
        movl    20(%eax), %edi
        movl    24(%eax), %ebp
        movl    (%eax), %eax
        call    *callTarget
        movl    savedStack, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

/* Slots, call stubs, binders and the ordinal table of every declared host
 * function, made from host/host_imports.inc.  Four parallel arrays, in the
 * order of the rows:
 *   HostSlotTable     4 bytes a row: where the next call goes; the binder at first
 *   HostStubTable     HOST_STUB_SIZE bytes a row: jmp *slot, what the plug-in calls
 *   HostBinderTable   HOST_BINDER_SIZE bytes a row: call HostBindTail, the tail finds the row
 *                     from the return address
 *   HostOrdinalTable  2 bytes a row
 * Nothing here is bound at load.
 */
#include "host/host_stub_sizes.h"

        .macro  host_import ordinal, name
        .section .data$hostslots,"dw"
.Lslot\@:
        .long   .Lbind\@

        .section .text$hoststubs,"xr"
        .ifnb   \name
        .globl  \name
\name:
        .endif
.Lstub\@:
        jmp     *.Lslot\@
        .fill   HOST_STUB_SIZE - (. - .Lstub\@), 1, 0xCC      /* padding: never reached */
        .if     . - .Lstub\@ - HOST_STUB_SIZE
        .error  "a call stub is not HOST_STUB_SIZE bytes"
        .endif

        .section .text$hostbinders,"xr"
.Lbind\@:
        call    HostBindTail
        .if     . - .Lbind\@ - HOST_BINDER_SIZE
        .error  "a binder entry is not HOST_BINDER_SIZE bytes"
        .endif

        .section .rdata$hostordinals,"dr"
        .short  \ordinal
        .endm

        .macro  host_range first, last
        .set    .Lnext, \first
        .rept   (\last) - (\first) + 1
        host_import .Lnext
        .set    .Lnext, .Lnext + 1
        .endr
        .endm

#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) host_import ordinal, name
/* The benchmarks' variant without declarations keeps only the called rows. */
#ifdef HOST_STUBS_CALLED_ONLY
#define HOST_RANGE(first, last)
#else
#define HOST_RANGE(first, last) host_range first, last
#endif

        .section .data$hostslots,"dw"
        .balign 4
        .globl  _HostSlotTable
_HostSlotTable:
        .section .text$hoststubs,"xr"
        .balign 16
        .globl  _HostStubTable
_HostStubTable:
        .section .text$hostbinders,"xr"
        .globl  _HostBinderTable
_HostBinderTable:
        .section .rdata$hostordinals,"dr"
        .balign 2
        .globl  _HostOrdinalTable
_HostOrdinalTable:

#include "host/host_imports.inc"

        .section .data$hostslots,"dw"
        .globl  _HostSlotTableEnd
_HostSlotTableEnd:

/* The shared tail of every binder, reached with [esp] = the binder's return
 * address and [esp+4] = the plug-in caller's.  It keeps every register and the
 * arithmetic flags, because host functions that take an argument in a register
 * (ECX) must receive it untouched, and then continues straight into the slot's
 * new target with the caller's stack exactly as it was.  EnterHostImport keeps
 * EBX, ESI, EDI and EBP itself; the direction flag is clear at every call.
 * lahf/seto and sahf keep the flags far more cheaply than pushfl/popfl.
 */
        .section .text$hostbinders,"xr"
        .globl  HostBindTail
HostBindTail:
        .cfi_startproc
        pushl   %eax
        .cfi_adjust_cfa_offset 4
        lahf                                    /* AH = SF ZF AF PF CF */
        seto    %al                             /* AL = OF */
        pushl   %eax
        .cfi_adjust_cfa_offset 4
        pushl   %ecx
        .cfi_adjust_cfa_offset 4
        pushl   %edx
        .cfi_adjust_cfa_offset 4
        movl    16(%esp), %edx
        subl    $_HostBinderTable + HOST_BINDER_SIZE, %edx      /* an exact multiple of the size */
        imull   $0xCCCCCCCD, %edx, %edx         /* times the inverse of 5 modulo 2^32: row */
        .if     HOST_BINDER_SIZE - 5
        .error  "the multiplier above is the inverse of 5"
        .endif
        leal    _HostSlotTable(,%edx,4), %ecx
        movzwl  _HostOrdinalTable(,%edx,2), %eax
        pushl   %ecx                            /* slot */
        .cfi_adjust_cfa_offset 4
        pushl   %eax                            /* ordinal */
        .cfi_adjust_cfa_offset 4
        call    _EnterHostImport                /* removes both; never returns for an abandoned call */
        .cfi_adjust_cfa_offset -8
        movl    %eax, 16(%esp)                  /* the binder's return address becomes the target */
        popl    %edx
        .cfi_adjust_cfa_offset -4
        popl    %ecx
        .cfi_adjust_cfa_offset -4
        popl    %eax
        .cfi_adjust_cfa_offset -4
        addb    $0x7F, %al                      /* OF again: 1 + 0x7F overflows */
        sahf                                    /* and the rest from AH */
        popl    %eax
        .cfi_adjust_cfa_offset -4
        ret
        .cfi_endproc

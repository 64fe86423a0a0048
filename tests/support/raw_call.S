/* uint32_t __cdecl CallPushingWords(const void *target, uint32_t ecx, uint32_t edx,
 *                                   const uint32_t *words, uint32_t count,
 *                                   uint32_t entryAlignment, RawCallOutcome *outcome)
 *
 * Calls target with words[0..count) pushed as 32-bit stack arguments (words[0]
 * nearest the return address), with the chosen ECX and EDX, and with ESP at
 * the callee's entry (its return address on top) equal to entryAlignment
 * modulo 16; returns what the callee left in EAX.  outcome->bytesLeft is how
 * many of the pushed bytes the callee did not remove: 0 for a callee that
 * removes all of them, 4*count for one whose caller removes them, negative
 * for one that removes too many.  outcome->registersChanged has a bit for
 * each of EBX (1), ESI (2) and EDI (4) that the callee did not keep.  EAX
 * holds 0xEEEEEEEE on entry, so a callee that returns without setting it is
 * seen.  Only EBP is trusted across the call, as the calling convention says.
 */
        .text
        .globl  _CallPushingWords
_CallPushingWords:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $4, %esp                /* -16(%ebp): where ESP belongs after the call */
        movl    24(%ebp), %ecx          /* count */
        leal    4(,%ecx,4), %eax        /* the words and the return address */
        addl    28(%ebp), %eax
        movl    %esp, %edx
        subl    %eax, %edx
        andl    $15, %edx               /* the padding that brings the callee's ESP there */
        subl    %edx, %esp
        movl    %esp, -16(%ebp)
        movl    20(%ebp), %esi          /* words */
1:      testl   %ecx, %ecx
        jz      2f
        pushl   -4(%esi,%ecx,4)
        decl    %ecx
        jmp     1b
2:      movl    12(%ebp), %ecx
        movl    16(%ebp), %edx
        movl    $0xB0B0B0B0, %ebx
        movl    $0x51515151, %esi
        movl    $0xD1D1D1D1, %edi
        movl    $0xEEEEEEEE, %eax
        call    *8(%ebp)
        movl    32(%ebp), %ecx          /* outcome */
        movl    -16(%ebp), %edx
        subl    %esp, %edx
        movl    %edx, (%ecx)            /* bytes left */
        xorl    %edx, %edx
        cmpl    $0xB0B0B0B0, %ebx
        je      3f
        orl     $1, %edx
3:      cmpl    $0x51515151, %esi
        je      4f
        orl     $2, %edx
4:      cmpl    $0xD1D1D1D1, %edi
        je      5f
        orl     $4, %edx
5:      movl    %edx, 4(%ecx)           /* registers changed */
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

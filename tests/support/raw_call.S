/* uint32_t __cdecl CallPushingWords(const void *target, uint32_t ecx, uint32_t edx,
 *                                   const uint32_t *words, uint32_t count,
 *                                   int32_t *bytesLeft)
 *
 * Calls target with words[0..count) pushed as 32-bit stack arguments (words[0]
 * nearest the return address) and with the chosen ECX and EDX, and returns
 * what the callee left in EAX.  *bytesLeft is how many of the pushed bytes the
 * callee did not remove: 0 for a callee that removes all of them, 4*count for
 * one whose caller removes them, negative for one that removes too many.
 * EAX holds 0xEEEEEEEE on entry, so a callee that returns without setting it
 * is seen.  Only EBP is trusted across the call, as the calling convention says.
 */
        .text
        .globl  _CallPushingWords
_CallPushingWords:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi                    /* ESP is now EBP - 12: the reference point */
        movl    24(%ebp), %ecx          /* count */
        movl    20(%ebp), %esi          /* words */
1:      testl   %ecx, %ecx
        jz      2f
        pushl   -4(%esi,%ecx,4)
        decl    %ecx
        jmp     1b
2:      movl    12(%ebp), %ecx
        movl    16(%ebp), %edx
        movl    $0xEEEEEEEE, %eax
        call    *8(%ebp)
        leal    -12(%ebp), %ecx
        subl    %esp, %ecx
        movl    28(%ebp), %edx
        movl    %ecx, (%edx)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

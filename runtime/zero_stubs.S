/* The do-nothing substitutes of missing host functions: ZeroStub<k> returns 0
 * and removes k 32-bit arguments, as a callee-removes function would.
 * ZeroStub0 also stands in for a caller-removes function.
 */
        .text
        .irp    k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14
        .globl  ZeroStub\k
ZeroStub\k:
        xorl    %eax, %eax
        .if \k
        ret     $(4*\k)
        .else
        ret
        .endif
        .endr

        .section .rdata,"dr"
        .balign 4
        .globl  _ZeroStubs
_ZeroStubs:
        .irp    k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14
        .long   ZeroStub\k
        .endr

/* The delay-load helper's notification hook: "go on by yourself" until the
 * host's own hook is installed at process attach.  The plug-in itself has no
 * delay imports; the hook is kept for the contract with the host.
 */
        .data
        .balign 4
        .globl  ___pfnDliNotifyHook2
___pfnDliNotifyHook2:
        .long   ZeroStub2

/* void __stdcall StandinUnwindTo(void *frame, EXCEPTION_RECORD *record)
 *
 * Global unwind up to (not including) frame: every SEH frame registered
 * below it gets its unwind call.  RtlUnwind resumes at the label after its
 * call; it is not relied on to keep the non-volatile registers, so they are
 * saved here.
 */
        .text
        .globl  _StandinUnwindTo@8
_StandinUnwindTo@8:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   $0                      /* ReturnValue */
        pushl   28(%esp)                /* ExceptionRecord */
        pushl   $1f                     /* TargetIp */
        pushl   32(%esp)                /* TargetFrame */
        call    _RtlUnwind@16
1:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret     $8

/* The two host routines a plug-in only hands on: the exception translator
 * (30005, never called here) and the delay-load notification hook (30007),
 * which lets the standard helper go on by itself.
 */
        .text
        .globl  _HostTranslateException
_HostTranslateException:
        ret

        .globl  _HostDelayLoadHook@8
_HostDelayLoadHook@8:
        xorl    %eax, %eax
        ret     $8

# A 64-bit DLL that does nothing.
	.text
	.globl DllEntry
DllEntry:
	movl $1, %eax
	ret

| library_calls.S - the exec and dos calls of the AmigaOS layer, one stub each.
|
| A stub takes the compiler's arguments from the stack into the registers the library takes them
| in, calls through the library's vector with its base in a6, and returns the result in d0 and,
| for the compiler's pointer results, in a0. d2, d3 and a6 are the compiler's to keep; the
| library may change d0, d1, a0 and a1. The name's prefix says the library, which the build's
| check of Kickstart 1.2's calls reads.

.macro LIBRARY_CALL base, name, offset, r1, r2, r3
	.section .text.\name,"ax",@progbits
	.globl \name
	.type \name,@function
	.even
\name:
	movem.l %d2-%d3/%a6,-(%sp)
	.ifnb \r1
	move.l 16(%sp),\r1
	.endif
	.ifnb \r2
	move.l 20(%sp),\r2
	.endif
	.ifnb \r3
	move.l 24(%sp),\r3
	.endif
	move.l \base,%a6
	jsr \offset(%a6)
	move.l %d0,%a0
	movem.l (%sp)+,%d2-%d3/%a6
	rts
	.size \name,.-\name
.endm

LIBRARY_CALL SysBase, exec_Forbid, -132
LIBRARY_CALL SysBase, exec_Permit, -138
LIBRARY_CALL SysBase, exec_AllocMem, -198, %d0, %d1
LIBRARY_CALL SysBase, exec_FreeMem, -210, %a1, %d0
LIBRARY_CALL SysBase, exec_FindTask, -294, %a1
LIBRARY_CALL SysBase, exec_SetSignal, -306, %d0, %d1
LIBRARY_CALL SysBase, exec_PutMsg, -366, %a0, %a1
LIBRARY_CALL SysBase, exec_GetMsg, -372, %a0
LIBRARY_CALL SysBase, exec_ReplyMsg, -378, %a1
LIBRARY_CALL SysBase, exec_WaitPort, -384, %a0
LIBRARY_CALL SysBase, exec_CloseLibrary, -414, %a1
LIBRARY_CALL SysBase, exec_OpenLibrary, -552, %a1, %d0

LIBRARY_CALL DOSBase, dos_Open, -30, %d1, %d2
LIBRARY_CALL DOSBase, dos_Close, -36, %d1
LIBRARY_CALL DOSBase, dos_Read, -42, %d1, %d2, %d3
LIBRARY_CALL DOSBase, dos_Write, -48, %d1, %d2, %d3
LIBRARY_CALL DOSBase, dos_Input, -54
LIBRARY_CALL DOSBase, dos_Output, -60
LIBRARY_CALL DOSBase, dos_Seek, -66, %d1, %d2, %d3
LIBRARY_CALL DOSBase, dos_Lock, -84, %d1, %d2
LIBRARY_CALL DOSBase, dos_UnLock, -90, %d1
LIBRARY_CALL DOSBase, dos_Examine, -102, %d1, %d2
LIBRARY_CALL DOSBase, dos_ExNext, -108, %d1, %d2
LIBRARY_CALL DOSBase, dos_CurrentDir, -126, %d1
LIBRARY_CALL DOSBase, dos_IoErr, -132
LIBRARY_CALL DOSBase, dos_WaitForChar, -204, %d1, %d2
LIBRARY_CALL DOSBase, dos_IsInteractive, -216, %d1

	.section .note.GNU-stack,"",@progbits

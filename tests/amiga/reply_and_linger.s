| reply_and_linger.s - a program that, started from Workbench, replies to the start message at
| once and then goes on for five seconds: the Workbench test's proof that its starter tells a
| process that ended from one that still runs.

	.include "dos_calls.i"

	.section .text.start,"ax",@progbits
	.globl _start
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l 4.w,%a6
	sub.l %a1,%a1
	jsr -294(%a6)			| FindTask(0)
	move.l %d0,%a2
	lea 92(%a2),%a0			| pr_MsgPort
	jsr -384(%a6)			| WaitPort
	lea 92(%a2),%a0
	jsr -372(%a6)			| GetMsg
	move.l %d0,%a1
	jsr -378(%a6)			| ReplyMsg, with task switching allowed
	OPEN_DOS 1f
	move.l %a5,%a6
	move.l #250,%d1
	jsr -198(%a6)			| Delay(250 ticks)
	move.l %a6,%a1
	move.l 4.w,%a6
	jsr -414(%a6)			| CloseLibrary
1:	moveq #0,%d0
	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

	.section .note.GNU-stack,"",@progbits

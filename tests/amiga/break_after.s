| break_after.s - runs a command as the Shell runs one and sends it a Ctrl-C a given time after
| it began, for the emulated Amiga's test of how soon the program stops: the time is taken by
| the Amiga's own clock (dos's DateStamp, in ticks of 1/50 s), not the host's.
|
| `BreakAfter TICKS COMMAND ARGUMENTS` loads COMMAND with LoadSeg, makes it the CLI's command
| name, starts a small process of its own at a higher priority that waits TICKS ticks, takes
| the date and signals Ctrl-C to this process, then calls the command's first hunk with the
| rest of the line in a0 and d0 as the Shell does. Once the command has returned (and the
| sender has ended) it takes the date again and writes "return code N", "ticks in all N" and
| "ticks after the break N" (or "no break was sent" when the command ended first) after the
| command's output.

	.include "dos_calls.i"

	.section .text.start,"ax",@progbits
	.globl _start
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l %a0,%a3			| a3, d3: what is left of the line
	move.l %d0,%d3
	lea ticks_text,%a1
	bsr next_word
	lea command_name+1,%a1
	bsr next_word
	move.b %d0,command_name		| the BCPL string's length
	tst.b %d0
	beq no_dos
	| TICKS in decimal.
	moveq #0,%d4
	lea ticks_text,%a0
1:	moveq #0,%d1
	move.b (%a0)+,%d1
	sub.w #'0',%d1
	bcs.s 2f
	cmp.w #9,%d1
	bhi.s 2f
	mulu #10,%d4
	add.l %d1,%d4
	bra.s 1b
2:	move.l %d4,ticks

	OPEN_DOS no_dos
	move.l %a5,dos_base
	sub.l %a1,%a1
	jsr -294(%a6)			| FindTask(0)
	move.l %d0,%a4			| a4: this process
	move.l %d0,parent
	moveq #0,%d0
	move.l #0x1000,%d1
	jsr -306(%a6)			| SetSignal: no Ctrl-C held from before
	move.l %a5,%a6

	move.l #command_name+1,%d1
	jsr -150(%a6)			| LoadSeg
	move.l %d0,%d6			| d6: the command's segment list
	move.l #text_no_command,%a2
	beq write_text
	| CreateProc takes d2 to d4: the length of the line left for the command is kept aside,
	| else the command would be handed the sender's segment as the length of its line.
	move.l %d3,line_left
	move.l #sender_name,%d1
	moveq #5,%d2			| above the command's priority, to signal on time
	move.l #sender_segment,%d3
	lsr.l #2,%d3
	move.l #4000,%d4
	jsr -138(%a6)			| CreateProc
	move.l line_left,%d3
	move.l #text_no_process,%a2
	tst.l %d0
	beq unload

	START_COMMAND
	movem.l %d0/%a0-%a1,-(%sp)
	move.l #begun,%d1
	move.l %a5,%a6
	jsr -192(%a6)			| DateStamp
	movem.l (%sp)+,%d0/%a0-%a1
	movem.l %d6/%a4-%a5,-(%sp)
	jsr (%a1)
	movem.l (%sp)+,%d6/%a4-%a5
	move.l %d0,%d7			| d7: the return code
	move.l #ended,%d1
	move.l %a5,%a6
	jsr -192(%a6)			| DateStamp
	END_COMMAND
3:	tst.b done			| the sender's code is this program's: it must end first
	bne.s 4f
	moveq #1,%d1
	jsr -198(%a6)			| Delay
	bra.s 3b
4:	move.l %d6,%d1
	jsr -156(%a6)			| UnLoadSeg

	lea text_return_code,%a1
	move.l %d7,%d0
	bsr write_number
	lea begun,%a0
	bsr.s ticks_to_end
	lea text_all,%a1
	bsr write_number
	| The ticks from the break to the command's end; a break sent after it ended is none.
	lea sent,%a0
	bsr.s ticks_to_end
	move.l #text_no_break,%a2
	bmi.s write_text
	lea text_ticks,%a1
	bsr write_number
	moveq #0,%d4
	bra.s close

unload:	move.l %d6,%d1
	jsr -156(%a6)			| UnLoadSeg
write_text:
	moveq #0,%d3
	move.b -1(%a2),%d3
	move.l %a2,%d2
	WRITE_OUTPUT
close:	move.l %a6,%a1
	move.l 4.w,%a6
	jsr -414(%a6)			| CloseLibrary
	moveq #0,%d0
	bra.s return
no_dos:	moveq #20,%d0
return:	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

| ticks_to_end: the ticks from the date at a0 to the command's end, in d0, its sign in the
| flags.
ticks_to_end:
	move.l ended+4,%d0
	sub.l 4(%a0),%d0
	muls #3000,%d0			| 50 ticks a second, 60 seconds a minute; signed, as a later minute may lead
	add.l ended+8,%d0
	sub.l 8(%a0),%d0
	rts

	WRITE_NUMBER

	NEXT_WORD

| The sender, a segment of its own for CreateProc: a longword link (none), then its code. It
| waits, takes the date, signals Ctrl-C to the command's process and ends.
	.balign 4
sender_segment:
	.long 0
	move.l dos_base,%a6
	move.l ticks,%d1
	jsr -198(%a6)			| Delay
	move.l #sent,%d1
	jsr -192(%a6)			| DateStamp
	move.l 4.w,%a6
	move.l parent,%a1
	move.l #0x1000,%d0		| SIGBREAKF_CTRL_C
	jsr -324(%a6)			| Signal
	st done
	rts

	.section .rodata.texts,"a",@progbits
	TEXT text_no_command, "LoadSeg failed\n"
	TEXT text_no_process, "CreateProc failed\n"
	TEXT text_no_break, "no break was sent\n"
	TEXT text_return_code, "return code "
	TEXT text_ticks, "ticks after the break "
	TEXT text_all, "ticks in all "
sender_name:
	.asciz "BreakSender"

	.section .bss.state,"aw",@nobits
	.balign 4
dos_base: .skip 4
parent:	.skip 4
ticks:	.skip 4
line_left: .skip 4
begun:	.skip 12
sent:	.skip 12
ended:	.skip 12
done:	.skip 2
	.balign 4
command_name: .skip 256
ticks_text: .skip 256
number:	.skip 32
number_end:

	.section .note.GNU-stack,"",@progbits

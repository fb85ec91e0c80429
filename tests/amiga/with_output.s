| with_output.s - runs a command with its standard output on a file of the caller's choosing,
| as the Shell's `>` does, and writes the command's return code to its own output: for the
| emulated Amiga's test of the program's output failing, where the Shell's batch already
| redirects each line's output.
|
| `WithOutput FILE COMMAND ARGUMENTS` opens FILE as a new file, loads COMMAND with LoadSeg, makes
| FILE the process's output (pr_COS) and COMMAND the CLI's command name, calls the command's
| first hunk with the rest of the line in a0 and d0 as the Shell does, puts both back, closes
| FILE and writes "return code N".

	.include "dos_calls.i"

	.section .text.start,"ax",@progbits
	.globl _start
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l %a0,%a3			| a3, d3: what is left of the line
	move.l %d0,%d3
	lea file_name,%a1
	bsr next_word
	lea command_name+1,%a1
	bsr next_word
	move.l %d0,%d1
	lea command_name,%a1
	move.b %d1,(%a1)		| the BCPL string's length
	move.l #text_no_words,%a2
	tst.b file_name
	beq no_dos_text
	tst.b %d1
	beq no_dos_text

	OPEN_DOS no_dos
	move.l 4.w,%a6
	sub.l %a1,%a1
	jsr -294(%a6)			| FindTask(0)
	move.l %d0,%a4			| a4: this process
	move.l %a5,%a6

	move.l #command_name+1,%d1
	jsr -150(%a6)			| LoadSeg
	move.l %d0,%d6			| d6: the command's segment list
	move.l #text_no_command,%a2
	beq write_text
	move.l #file_name,%d1
	move.l #1006,%d2		| MODE_NEWFILE
	jsr -30(%a6)			| Open
	move.l %d0,%d5			| d5: the file
	move.l #text_no_file,%a2
	beq unload

	move.l 160(%a4),%d7		| pr_COS, the output the command will have
	move.l %d5,160(%a4)
	START_COMMAND
	movem.l %d5-%d7/%a4-%a5,-(%sp)
	jsr (%a1)
	movem.l (%sp)+,%d5-%d7/%a4-%a5
	move.l %d0,%d4			| d4: the return code
	END_COMMAND
	move.l %d7,160(%a4)
	move.l %a5,%a6
	move.l %d5,%d1
	jsr -36(%a6)			| Close
	move.l %d6,%d1
	jsr -156(%a6)			| UnLoadSeg

	| "return code N" with N in decimal, written backwards from the text's end.
	lea number_end,%a0
	move.b #10,-(%a0)
	move.l %d4,%d0
1:	divu #10,%d0
	swap %d0
	add.b #'0',%d0
	move.b %d0,-(%a0)
	clr.w %d0
	swap %d0
	bne.s 1b
	lea text_return_code,%a1
	moveq #12,%d1
2:	move.b -(%a1),-(%a0)
	subq.l #1,%d1
	bne.s 2b
	move.l %a0,%d2
	move.l #number_end,%d3
	sub.l %d2,%d3
	moveq #0,%d4
	bra.s write

unload:	move.l %d6,%d1
	jsr -156(%a6)			| UnLoadSeg
write_text:
	moveq #0,%d3
	move.b -1(%a2),%d3
	move.l %a2,%d2
	moveq #20,%d4
write:	WRITE_OUTPUT
	move.l %a6,%a1
	move.l 4.w,%a6
	jsr -414(%a6)			| CloseLibrary
	move.l %d4,%d0
	bra.s return
no_dos_text:
no_dos:	moveq #20,%d0
return:	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

	NEXT_WORD

	.section .rodata.texts,"a",@progbits
	TEXT text_no_words, "usage: WithOutput FILE COMMAND [ARGUMENTS]\n"
	TEXT text_no_command, "LoadSeg failed\n"
	TEXT text_no_file, "Open failed\n"
	.ascii "return code "
text_return_code:

	.section .bss.state,"aw",@nobits
	.balign 4
command_name: .skip 256
file_name: .skip 256
number: .skip 32
number_end:

	.section .note.GNU-stack,"",@progbits

| dos_calls.i - what the emulated Amiga's small test programs share: opening dos.library, writing
| to the process's output, and texts that carry their length in the byte before them. Every call
| is one Kickstart 1.2 has, by its library vector offset.

| OPEN_DOS failed: opens dos.library, version 33 (Kickstart 1.2) or later, with exec's base in a6,
| and leaves dos's base in a5; goes to `failed` where it cannot be opened.
.macro OPEN_DOS failed
	move.l 4.w,%a6
	lea dos_name,%a1
	moveq #33,%d0
	jsr -552(%a6)			| OpenLibrary
	tst.l %d0
	beq \failed
	move.l %d0,%a5			| a5: dos's base
.endm

| WRITE_OUTPUT: writes d3 bytes from the address in d2 to the process's output, where it has
| one, with dos's base in a6.
.macro WRITE_OUTPUT
	jsr -60(%a6)			| Output
	move.l %d0,%d1
	beq.s .Lno_output\@
	jsr -48(%a6)			| Write
.Lno_output\@:
.endm

| TEXT label, text: `text` at `label`, its length in the byte before it.
.macro TEXT label, text
	.byte 2f-1f
\label:
1:	.ascii "\text"
2:
.endm

| START_COMMAND: with this process in a4, the command's segment list in d6 and its line at a3
| (length d3), makes the BCPL string at command_name the CLI's command name, keeping the old one
| and the CLI structure on the stack, and sets a1 to the command's first hunk's code, a0 and d0
| to the line, as the Shell calls a command. END_COMMAND, with the stack as START_COMMAND left
| it, puts the old name back.
.macro START_COMMAND
	move.l 172(%a4),%d0		| pr_CLI
	lsl.l #2,%d0
	move.l %d0,%a2
	move.l 16(%a2),-(%sp)		| cli_CommandName, and the CLI structure, kept
	move.l %a2,-(%sp)
	move.l #command_name,%d0
	lsr.l #2,%d0
	move.l %d0,16(%a2)
	move.l %d6,%d0
	lsl.l #2,%d0
	move.l %d0,%a0
	lea 4(%a0),%a1			| the first hunk's code, after its link
	move.l %a3,%a0
	move.l %d3,%d0
.endm

.macro END_COMMAND
	move.l (%sp)+,%a2
	move.l (%sp)+,16(%a2)
.endm

| NEXT_WORD: the subroutine next_word, which copies the next word of the line at a3 (length d3)
| to a1, zero-terminated, at most 254 bytes, and skips the blanks and line feeds after it; gives
| its length in d0.
.macro NEXT_WORD
next_word:
	moveq #0,%d0
1:	tst.l %d3
	beq.s 3f
	move.b (%a3),%d1
	cmp.b #32,%d1
	bls.s 3f
	addq.l #1,%a3
	subq.l #1,%d3
	cmp.w #254,%d0
	bcc.s 1b
	move.b %d1,(%a1)+
	addq.w #1,%d0
	bra.s 1b
3:	clr.b (%a1)
4:	tst.l %d3
	beq.s 5f
	cmp.b #32,(%a3)
	bhi.s 5f
	addq.l #1,%a3
	subq.l #1,%d3
	bra.s 4b
5:	rts
.endm

| WRITE_NUMBER: the routine write_number, which writes the text at a1 (its length the byte
| before it), then d0 in decimal and a line feed, to the output, with dos's base in a6; it
| builds the line backwards from the label number_end, which the program places after room
| for the text and the number.
.macro WRITE_NUMBER
write_number:
	lea number_end,%a0
	move.b #10,-(%a0)
1:	divu #10,%d0
	swap %d0
	add.b #'0',%d0
	move.b %d0,-(%a0)
	clr.w %d0
	swap %d0
	bne.s 1b
	moveq #0,%d1
	move.b -1(%a1),%d1
	add.l %d1,%a1
2:	move.b -(%a1),-(%a0)
	subq.l #1,%d1
	bne.s 2b
	move.l %a0,%d2
	move.l #number_end,%d3
	sub.l %d2,%d3
	WRITE_OUTPUT
	rts
.endm

	.pushsection .rodata.dos_name,"a",@progbits
dos_name:
	.asciz "dos.library"
	.popsection

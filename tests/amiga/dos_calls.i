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

	.pushsection .rodata.dos_name,"a",@progbits
dos_name:
	.asciz "dos.library"
	.popsection

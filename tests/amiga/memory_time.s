| memory_time.s - how long exec takes to allocate a block and to give it back, by the Amiga's
| own clock (dos's DateStamp, in ticks of 1/50 s), for the emulated Amiga's test of how soon
| the program stops after Ctrl-C: what exec takes over the slave's buffer is exec's time, which
| no break can cut short, and the test leaves it out of the program's.
|
| `MemoryTime BYTES` allocates BYTES of any memory with AllocMem and gives them back with
| FreeMem, and writes "ticks to allocate N" and "ticks to give back N", or "AllocMem failed".

	.include "dos_calls.i"

	.section .text.start,"ax",@progbits
	.globl _start
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l %a0,%a3			| a3, d3: what is left of the line
	move.l %d0,%d3
	lea bytes_text,%a1
	bsr next_word
	| BYTES in decimal.
	moveq #0,%d4
	lea bytes_text,%a0
1:	moveq #0,%d1
	move.b (%a0)+,%d1
	sub.w #'0',%d1
	bcs.s 2f
	cmp.w #9,%d1
	bhi.s 2f
	move.l %d4,%d0			| d4 * 10, in 32 bits: (d4 << 3) + (d4 << 1)
	lsl.l #3,%d4
	add.l %d0,%d0
	add.l %d0,%d4
	add.l %d1,%d4
	bra.s 1b
2:
	OPEN_DOS no_dos
	exg %a5,%a6			| a6: dos, a5: exec
	move.l #before,%d1
	jsr -192(%a6)			| DateStamp
	exg %a5,%a6
	move.l %d4,%d0
	moveq #0,%d1			| MEMF_ANY
	jsr -198(%a6)			| AllocMem
	move.l %d0,%d5			| d5: the block
	exg %a5,%a6
	move.l #allocated,%d1
	jsr -192(%a6)			| DateStamp
	move.l #text_no_memory,%a2
	tst.l %d5
	beq.s write_text
	exg %a5,%a6
	move.l %d5,%a1
	move.l %d4,%d0
	jsr -210(%a6)			| FreeMem
	exg %a5,%a6
	move.l #freed,%d1
	jsr -192(%a6)			| DateStamp

	lea before,%a0
	lea allocated,%a1
	bsr.s ticks_between
	lea text_allocate,%a1
	bsr.s write_number
	lea allocated,%a0
	lea freed,%a1
	bsr.s ticks_between
	lea text_free,%a1
	bsr.s write_number
	bra.s close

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

| ticks_between: the ticks from the date at a0 to the date at a1, in d0.
ticks_between:
	move.l 4(%a1),%d0
	sub.l 4(%a0),%d0
	muls #3000,%d0			| 50 ticks a second, 60 seconds a minute
	add.l 8(%a1),%d0
	sub.l 8(%a0),%d0
	rts

	WRITE_NUMBER

	NEXT_WORD

	.section .rodata.texts,"a",@progbits
	TEXT text_no_memory, "AllocMem failed\n"
	TEXT text_allocate, "ticks to allocate "
	TEXT text_free, "ticks to give back "

	.section .bss.state,"aw",@nobits
	.balign 4
before:	.skip 12
allocated: .skip 12
freed:	.skip 12
	.balign 4
bytes_text: .skip 256
number:	.skip 32
number_end:

	.section .note.GNU-stack,"",@progbits

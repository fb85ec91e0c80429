| arithmetic.S - the 32-bit multiplication, divisions and remainders the compiler calls for on the
| 68000, which multiplies and divides only 16-bit words.
|
| Each takes its two operands on the stack, as the compiler passes them, and returns in d0; it
| changes no register but d0, d1, a0 and a1. A division by zero gives all ones as the quotient
| and the dividend as the remainder, instead of the processor's trap.

| The low 32 bits of the product: the three 16-bit products that reach them.
	.section .text.__mulsi3,"ax",@progbits
	.globl __mulsi3
	.type __mulsi3,@function
	.even
__mulsi3:
	move.w 4(%sp),%d0
	mulu.w 10(%sp),%d0
	move.w 8(%sp),%d1
	mulu.w 6(%sp),%d1
	add.w %d1,%d0
	swap %d0
	clr.w %d0
	move.w 6(%sp),%d1
	mulu.w 10(%sp),%d1
	add.l %d1,%d0
	rts
	.size __mulsi3,.-__mulsi3

| Unsigned division of d0 by d1: the quotient in d0 and the remainder in d1; changes d2 and a0.
| A divisor that fits in 16 bits takes two of the processor's divisions, each of 32 bits by 16;
| a wider one (or zero) takes one step of shift and subtract for each bit of the dividend.
	.section .text.unsigned_divide,"ax",@progbits
	.type unsigned_divide,@function
	.even
unsigned_divide:
	tst.l %d1
	beq.s 2f
	cmp.l #0xFFFF,%d1
	bhi.s 2f
	move.l %d0,%d2
	clr.w %d2
	swap %d2
	divu.w %d1,%d2
	move.l %d2,%a0
	move.w %d0,%d2
	divu.w %d1,%d2
	move.l %a0,%d0
	swap %d0
	move.w %d2,%d0
	clr.w %d2
	swap %d2
	move.l %d2,%d1
	rts
2:	move.l %d1,%a0
	moveq #0,%d2
	moveq #31,%d1
3:	add.l %d0,%d0
	addx.l %d2,%d2
	bcs.s 4f
	cmp.l %a0,%d2
	bcs.s 5f
4:	sub.l %a0,%d2
	addq.l #1,%d0
5:	dbra %d1,3b
	move.l %d2,%d1
	rts
	.size unsigned_divide,.-unsigned_divide

	.globl __udivsi3
	.type __udivsi3,@function
__udivsi3:
	move.l %d2,-(%sp)
	move.l 8(%sp),%d0
	move.l 12(%sp),%d1
	bsr.w unsigned_divide
	move.l (%sp)+,%d2
	rts
	.size __udivsi3,.-__udivsi3

	.globl __umodsi3
	.type __umodsi3,@function
__umodsi3:
	move.l %d2,-(%sp)
	move.l 8(%sp),%d0
	move.l 12(%sp),%d1
	bsr.w unsigned_divide
	move.l %d1,%d0
	move.l (%sp)+,%d2
	rts
	.size __umodsi3,.-__umodsi3

| Signed division truncates toward zero: the quotient is negative when the operands' signs
| differ, the remainder takes the dividend's sign. a1 keeps the sign that applies.
	.globl __divsi3
	.type __divsi3,@function
__divsi3:
	move.l %d2,-(%sp)
	move.l 8(%sp),%d0
	move.l 12(%sp),%d1
	move.l %d0,%d2
	eor.l %d1,%d2
	move.l %d2,%a1
	bsr.w absolute_values
	bsr.w unsigned_divide
	move.l %a1,%d2
	bpl.s 1f
	neg.l %d0
1:	move.l (%sp)+,%d2
	rts
	.size __divsi3,.-__divsi3

	.globl __modsi3
	.type __modsi3,@function
__modsi3:
	move.l %d2,-(%sp)
	move.l 8(%sp),%d0
	move.l 12(%sp),%d1
	move.l %d0,%a1
	bsr.w absolute_values
	bsr.w unsigned_divide
	move.l %d1,%d0
	move.l %a1,%d2
	bpl.s 1f
	neg.l %d0
1:	move.l (%sp)+,%d2
	rts
	.size __modsi3,.-__modsi3

| d0 and d1 made non-negative.
	.type absolute_values,@function
absolute_values:
	tst.l %d0
	bpl.s 1f
	neg.l %d0
1:	tst.l %d1
	bpl.s 2f
	neg.l %d1
2:	rts
	.size absolute_values,.-absolute_values

	.section .note.GNU-stack,"",@progbits

| start.S - where AmigaDOS enters the program, and the switch to a stack of the program's own.
|
| The Shell or Workbench starts the program at the first byte of its first hunk, with the
| argument line's address in a0 and its length in d0, and takes the return code from d0. The
| start-up saves every register the caller may rely on, clears the BSS (which Kickstart 1.2's
| loader need not), takes exec's base from address 4 into it, and hands over to start_program
| (startup.cc).

	.section .text.start,"ax",@progbits
	.globl _start
	.type _start,@function
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l %a0,%a2
	move.l %d0,%d2
	lea __bss_start,%a0
	lea __bss_end,%a1
	moveq #0,%d0
	bra.s 2f
1:	move.w %d0,(%a0)+
2:	cmp.l %a1,%a0
	bcs.s 1b
	move.l 4.w,SysBase
	move.l %d2,-(%sp)
	move.l %a2,-(%sp)
	jsr start_program
	addq.l #8,%sp
	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts
	.size _start,.-_start

| run_on_stack(top, size, task, function, argument): with task switching held off, records the
| `size` bytes below `top` as the task's stack (tc_SPLower and tc_SPUpper, which exec may check
| against), moves to it and calls function(argument); then, again with task switching held off,
| comes back to the caller's stack and bounds, and returns the function's result.
	.section .text.run_on_stack,"ax",@progbits
	.globl run_on_stack
	.type run_on_stack,@function
run_on_stack:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l 48(%sp),%a2
	move.l 52(%sp),%d5
	move.l 56(%sp),%a3
	move.l 60(%sp),%a4
	move.l 64(%sp),%d4
	move.l 58(%a3),%d6
	move.l 62(%a3),%d7
	jsr exec_Forbid
	move.l %a2,%d0
	sub.l %d5,%d0
	move.l %d0,58(%a3)
	move.l %a2,62(%a3)
	move.l %sp,%a5
	move.l %a2,%sp
	jsr exec_Permit
	move.l %d4,-(%sp)
	jsr (%a4)
	move.l %d0,%d4
	jsr exec_Forbid
	move.l %a5,%sp
	move.l %d6,58(%a3)
	move.l %d7,62(%a3)
	jsr exec_Permit
	move.l %d4,%d0
	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts
	.size run_on_stack,.-run_on_stack

	.section .note.GNU-stack,"",@progbits

| workbench_start.s - starts a program as Workbench starts one from its icon, for the emulated
| Amiga's test of that road.
|
| `WorkbenchStart NAME [ICON...]` loads NAME with dos's LoadSeg, makes a process of its segment
| with CreateProc (no CLI structure, as Workbench's), sends that process a Workbench start
| message (its arguments: a lock on the current drawer and the name, then the same lock and each
| ICON's name, at most four, as for icons selected with the program's) and waits for the reply
| on a port of its own. A program that has not replied after four seconds is pressed Return
| (a key event written to input.device, which goes to the active window, where a program that
| opened one waits for it), and again each second after. Once replied, it checks that the
| process has ended, gives back the segment, and writes "replied and ended" with return code 0;
| any other road writes what went wrong and returns 20.
|
| What the process writes through dos's Write (to the window it opened) is the window's text:
| the starter puts a Write of its own in front of dos's (SetFunction) that keeps the bytes the
| process writes, at most CAPTURE_SIZE, and hands every call on to dos's; once the road is
| known it puts dos's Write back and writes the bytes kept before its own line.

	.include "dos_calls.i"

	.set ICONS, 4			| the most icons given with the program
	.set RAWKEY_RETURN, 0x44
	.set CAPTURE_SIZE, 16384	| the window's text kept, more than two reports
	.set PR_MSGPORT, 92		| where a process's message port stands in it

	.section .text.start,"ax",@progbits
	.globl _start
_start:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	move.l %a0,%a3			| a3, d3: what is left of the line
	move.l %d0,%d3
	lea name,%a1
	bsr next_word
	| The icons' names, each an argument after the program's own.
	lea names,%a4
	lea argument+8,%a2
	moveq #1,%d4			| d4: the number of arguments
1:	cmp.w #ICONS+1,%d4
	bcc.s 2f
	move.l %a4,%a1
	bsr next_word
	tst.l %d0
	beq.s 2f
	move.l %a4,4(%a2)		| wa_Name
	addq.l #8,%a2
	lea 256(%a4),%a4
	addq.l #1,%d4
	bra.s 1b
2:	move.l %d4,argument_count

	OPEN_DOS no_dos

	| The reply port: a signal of this task's, and an empty message list.
	moveq #-1,%d0
	jsr -330(%a6)			| AllocSignal
	tst.b %d0
	bmi no_signal
	lea port,%a0
	move.b #4,8(%a0)		| ln_Type: NT_MSGPORT
	clr.b 14(%a0)			| mp_Flags: PA_SIGNAL
	move.b %d0,15(%a0)		| mp_SigBit
	lea 24(%a0),%a1
	move.l %a1,20(%a0)		| lh_Head: the list's tail
	clr.l 24(%a0)			| lh_Tail
	lea 20(%a0),%a1
	move.l %a1,28(%a0)		| lh_TailPred: the list's head
	sub.l %a1,%a1
	jsr -294(%a6)			| FindTask(0)
	move.l %d0,port+16		| mp_SigTask

	exg %a5,%a6
	move.l #name,%d1
	jsr -150(%a6)			| LoadSeg
	move.l %d0,%d6			| d6: the segment list
	beq no_segment
	move.l #empty,%d1
	moveq #-2,%d2			| ACCESS_READ
	jsr -84(%a6)			| Lock("") - the current drawer
	move.l %d0,%d5			| d5: the drawer's lock
	move.l #process_name,%d1
	moveq #0,%d2			| priority
	move.l %d6,%d3
	move.l #4000,%d4		| the stack a Workbench icon gives by default
	jsr -138(%a6)			| CreateProc
	tst.l %d0
	beq no_process
	exg %a5,%a6

	| dos's Write, watched for the new process's calls.
	move.l %d0,-(%sp)
	sub.l #PR_MSGPORT,%d0
	move.l %d0,watched
	move.l %a5,%a1
	move.l #-48,%a0			| Write
	move.l #write_hook,%d0
	jsr -420(%a6)			| SetFunction
	move.l %d0,dos_write
	move.l (%sp)+,%d0

	| The start message: sm_Process, sm_Segment, one argument, no tool window.
	lea message,%a1
	move.b #5,8(%a1)		| ln_Type: NT_MESSAGE
	move.l #port,14(%a1)		| mn_ReplyPort
	move.w #40,18(%a1)		| mn_Length
	move.l %d0,20(%a1)		| sm_Process: the new process's message port
	move.l %d6,24(%a1)		| sm_Segment
	move.l argument_count,28(%a1)	| sm_NumArgs
	clr.l 32(%a1)			| sm_ToolWindow
	move.l #argument,36(%a1)	| sm_ArgList
	move.l #name,argument+4		| wa_Name
	move.l argument_count,%d1
	lea argument,%a2
3:	move.l %d5,(%a2)		| wa_Lock: every argument in the current drawer
	addq.l #8,%a2
	subq.l #1,%d1
	bne.s 3b
	move.l %d0,%a0
	jsr -366(%a6)			| PutMsg

	| The reply, looked for each quarter of a second; Return pressed after four seconds and
	| each second after, for a minute.
	moveq #0,%d4			| d4: quarter seconds waited
4:	lea port,%a0
	jsr -372(%a6)			| GetMsg
	tst.l %d0
	bne.s 6f
	addq.l #1,%d4
	cmp.w #240,%d4
	bcc no_reply
	cmp.w #16,%d4
	bcs.s 5f
	move.w %d4,%d0
	and.w #3,%d0
	bne.s 5f
	bsr press_return
5:	exg %a5,%a6
	moveq #12,%d1
	jsr -198(%a6)			| Delay(12 ticks)
	exg %a5,%a6
	bra.s 4b
6:	cmp.l #message,%d0
	bne wrong_reply

	| The process replied with task switching held off and so has ended by now; a second's
	| wait lets a process that went on running be found.
	exg %a5,%a6
	moveq #50,%d1
	jsr -198(%a6)			| Delay(50 ticks)
	exg %a5,%a6
	lea process_name,%a1
	jsr -294(%a6)			| FindTask(name)
	tst.l %d0
	bne still_running
	lea replied_text,%a2
	moveq #0,%d7
	bra finish

no_dos:	moveq #20,%d0
	bra return
no_signal:
	lea no_signal_text,%a2
	bra fail_closing
no_segment:
	exg %a5,%a6
	lea no_segment_text,%a2
	bra fail_freeing
no_process:
	exg %a5,%a6
	lea no_process_text,%a2
	bra fail_unloading
wrong_reply:
	lea wrong_reply_text,%a2
	bra fail_unloading
no_reply:
	| The process still runs and may still reply: neither the segment nor the port is given
	| back.
	lea no_reply_text,%a2
	moveq #20,%d7
	bra write_text
still_running:
	lea still_running_text,%a2
	| The segment of a process still running is not given back.
	moveq #20,%d7
	moveq #0,%d6
	bra finish

fail_unloading:
	moveq #20,%d7
finish:	exg %a5,%a6
	move.l %d5,%d1
	jsr -90(%a6)			| UnLock (0 is allowed)
	move.l %d6,%d1
	beq.s 3f
	jsr -156(%a6)			| UnLoadSeg
3:	exg %a5,%a6
	bra.s free_signal
fail_freeing:
	moveq #20,%d7
free_signal:
	moveq #0,%d0
	move.b port+15,%d0
	jsr -336(%a6)			| FreeSignal
	bra.s write_text
fail_closing:
	moveq #20,%d7
write_text:
	| dos's own Write back, then the window's text, with exec's base in a6.
	tst.l dos_write
	beq.s 1f
	move.l %a5,%a1
	move.l #-48,%a0
	move.l dos_write,%d0
	jsr -420(%a6)			| SetFunction
	exg %a5,%a6
	move.l #capture,%d2
	move.l captured,%d3
	WRITE_OUTPUT
	exg %a5,%a6
1:	| The text at a2, its length the byte before it, to the Shell's output.
	exg %a5,%a6
	moveq #0,%d3
	move.b -1(%a2),%d3
	move.l %a2,%d2
	WRITE_OUTPUT
	move.l %a6,%a1
	move.l %a5,%a6
	jsr -414(%a6)			| CloseLibrary
	move.l %d7,%d0
return:	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

| press_return: writes the Return key, down and up, to input.device, with exec's base in a6.
press_return:
	movem.l %d2-%d7/%a2-%a5,-(%sp)
	lea input_name,%a0
	moveq #0,%d0
	lea request,%a1
	move.b #5,8(%a1)		| ln_Type: NT_MESSAGE
	move.l #port,14(%a1)		| mn_ReplyPort
	move.w #48,18(%a1)		| mn_Length
	moveq #0,%d1
	jsr -444(%a6)			| OpenDevice
	tst.b %d0
	bne.s 2f
	move.w #RAWKEY_RETURN,%d2
	bsr.s 1f
	move.w #RAWKEY_RETURN+0x80,%d2	| the key's release
	bsr.s 1f
	lea request,%a1
	jsr -450(%a6)			| CloseDevice
2:	movem.l (%sp)+,%d2-%d7/%a2-%a5
	rts
1:	lea event,%a0
	clr.l (%a0)			| ie_NextEvent
	move.b #1,4(%a0)		| ie_Class: IECLASS_RAWKEY
	clr.b 5(%a0)			| ie_SubClass
	move.w %d2,6(%a0)		| ie_Code
	clr.w 8(%a0)			| ie_Qualifier
	lea request,%a1
	move.w #11,28(%a1)		| io_Command: IND_WRITEEVENT
	move.l #22,36(%a1)		| io_Length: one InputEvent
	move.l %a0,40(%a1)		| io_Data
	jsr -456(%a6)			| DoIO
	rts

| write_hook: dos's Write as the watched process calls it: d1 the file, d2 the bytes, d3 their
| number. Keeps what fits of them, then goes on to dos's own Write with every register as it
| came.
write_hook:
	movem.l %d0-%d1/%a0-%a1/%a6,-(%sp)
	move.l 4.w,%a6
	sub.l %a1,%a1
	jsr -294(%a6)			| FindTask(0)
	cmp.l watched,%d0
	bne.s 3f
	move.l %d2,%a0
	move.l captured,%d0
	lea capture,%a1
	add.l %d0,%a1
	move.l %d3,%d1
	ble.s 3f
1:	cmp.l #CAPTURE_SIZE,%d0
	bcc.s 2f
	move.b (%a0)+,(%a1)+
	addq.l #1,%d0
	subq.l #1,%d1
	bne.s 1b
2:	move.l %d0,captured
3:	movem.l (%sp)+,%d0-%d1/%a0-%a1/%a6
	move.l dos_write,-(%sp)
	rts

	NEXT_WORD

	.section .rodata.texts,"a",@progbits
	TEXT replied_text, "replied and ended\n"
	TEXT no_signal_text, "no signal for the reply port\n"
	TEXT no_segment_text, "LoadSeg failed\n"
	TEXT no_process_text, "CreateProc failed\n"
	TEXT wrong_reply_text, "another message came back\n"
	TEXT still_running_text, "replied, but its process still runs\n"
	TEXT no_reply_text, "no reply within a minute\n"
input_name:
	.asciz "input.device"
process_name:
	.asciz "Workbench-started"
empty:	.byte 0

	.section .bss.state,"aw",@nobits
	.even
port:	.skip 34
	.even
message: .skip 40
	.balign 4
request: .skip 48
event:	.skip 22
	.balign 4
argument_count: .skip 4
argument: .skip 8*(ICONS+1)
name:	.skip 256
names:	.skip 256*ICONS
	.balign 4
watched: .skip 4
dos_write: .skip 4
captured: .skip 4
capture: .skip CAPTURE_SIZE

	.section .note.GNU-stack,"",@progbits

#!/usr/bin/env python3
"""check_program.py - holds the linked Amiga program to what it promises.

1. 68000 code only: its code disassembled for the 68000 and for the 68020 gives the same
   listing, so no instruction of a later processor is in it.
2. Kickstart 1.2's calls only: every call through a library base in a6 is made by one of the
   layer's stubs (exec_NAME or dos_NAME, amiga/library_calls.S), through the vector that
   exec.library or dos.library of Kickstart 1.2 (V33) has under that name.
3. Only the project's own code: every file the link loaded lies in the build folder, so nothing
   of the C library or of the compiler's runtime is in it.
4. No word or longword read or written at an odd offset from the stack pointer, or from the
   frame pointer of a function that links one: both are always even, so such an access is an
   address error on the 68000, and GCC makes them when it fills a local char array of odd size
   from a constant, or when it trims the clearing of a local struct to the members later
   stores leave alone.

Usage: check_program.py --objdump OBJDUMP --map MAP --own-folder DIR ELF
"""
import argparse
import os
import re
import subprocess
import sys

# Every function of exec.library and dos.library in Kickstart 1.2 (V33), by vector offset.
KICKSTART_1_2_CALLS = {
    "exec": {
        -30: "Supervisor", -36: "ExitIntr", -42: "Schedule", -48: "Reschedule", -54: "Switch",
        -60: "Dispatch", -66: "Exception", -72: "InitCode", -78: "InitStruct",
        -84: "MakeLibrary", -90: "MakeFunctions", -96: "FindResident", -102: "InitResident",
        -108: "Alert", -114: "Debug", -120: "Disable", -126: "Enable", -132: "Forbid",
        -138: "Permit", -144: "SetSR", -150: "SuperState", -156: "UserState",
        -162: "SetIntVector", -168: "AddIntServer", -174: "RemIntServer", -180: "Cause",
        -186: "Allocate", -192: "Deallocate", -198: "AllocMem", -204: "AllocAbs",
        -210: "FreeMem", -216: "AvailMem", -222: "AllocEntry", -228: "FreeEntry",
        -234: "Insert", -240: "AddHead", -246: "AddTail", -252: "Remove", -258: "RemHead",
        -264: "RemTail", -270: "Enqueue", -276: "FindName", -282: "AddTask", -288: "RemTask",
        -294: "FindTask", -300: "SetTaskPri", -306: "SetSignal", -312: "SetExcept",
        -318: "Wait", -324: "Signal", -330: "AllocSignal", -336: "FreeSignal",
        -342: "AllocTrap", -348: "FreeTrap", -354: "AddPort", -360: "RemPort",
        -366: "PutMsg", -372: "GetMsg", -378: "ReplyMsg", -384: "WaitPort", -390: "FindPort",
        -396: "AddLibrary", -402: "RemLibrary", -408: "OldOpenLibrary", -414: "CloseLibrary",
        -420: "SetFunction", -426: "SumLibrary", -432: "AddDevice", -438: "RemDevice",
        -444: "OpenDevice", -450: "CloseDevice", -456: "DoIO", -462: "SendIO",
        -468: "CheckIO", -474: "WaitIO", -480: "AbortIO", -486: "AddResource",
        -492: "RemResource", -498: "OpenResource", -504: "RawIOInit", -510: "RawMayGetChar",
        -516: "RawPutChar", -522: "RawDoFmt", -528: "GetCC", -534: "TypeOfMem",
        -540: "Procure", -546: "Vacate", -552: "OpenLibrary",
    },
    "dos": {
        -30: "Open", -36: "Close", -42: "Read", -48: "Write", -54: "Input", -60: "Output",
        -66: "Seek", -72: "DeleteFile", -78: "Rename", -84: "Lock", -90: "UnLock",
        -96: "DupLock", -102: "Examine", -108: "ExNext", -114: "Info", -120: "CreateDir",
        -126: "CurrentDir", -132: "IoErr", -138: "CreateProc", -144: "Exit", -150: "LoadSeg",
        -156: "UnLoadSeg", -162: "GetPacket", -168: "QueuePacket", -174: "DeviceProc",
        -180: "SetComment", -186: "SetProtection", -192: "DateStamp", -198: "Delay",
        -204: "WaitForChar", -210: "ParentDir", -216: "IsInteractive", -222: "Execute",
    },
}

# A library call goes through a vector at a negative offset from the base in a6, which objdump
# names %fp (the frame pointer of m68k Linux); the compiler's own code uses a6 as any register.
THROUGH_A6 = re.compile(r"\b(?:jsr|jmp)\s+%(?:fp|a6)@\((-\d+)\)")
FUNCTION = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")
# An instruction of the listing and its operands, and a place at an odd offset from the stack
# pointer (a7, which objdump names %sp), indexed or not.
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$")
ODD_ON_STACK = re.compile(r"%sp@\(-?\d*[13579][,)]")
ODD_IN_FRAME = re.compile(r"%fp@\(-?\d*[13579][,)]")
# Instructions that only compute an address and access nothing there.
ADDRESS_ONLY = {"lea", "pea"}


def disassemble(objdump, elf, machine):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", f"-m{machine}", elf],
                             check=True, capture_output=True, text=True).stdout
    # The first lines name the file and its format, which the machine changes.
    return [line for line in listing.splitlines() if "file format" not in line]


def check_68000(objdump, elf):
    for_68000 = disassemble(objdump, elf, "68000")
    for_68020 = disassemble(objdump, elf, "68020")
    faults = [f"68020 reads {b.strip()!r} where the 68000 reads {a.strip()!r}"
              for a, b in zip(for_68000, for_68020) if a != b]
    if len(for_68000) != len(for_68020):
        faults.append("the two listings differ in length")
    return faults, for_68000


def check_library_calls(listing):
    faults = []
    function = None
    calls = 0
    for line in listing:
        start = FUNCTION.match(line)
        if start:
            function = start.group(1)
            continue
        through = THROUGH_A6.search(line)
        if not through:
            continue
        calls += 1
        library, _, name = (function or "").partition("_")
        offset = int(through.group(1))
        expected = KICKSTART_1_2_CALLS.get(library, {}).get(offset)
        if expected is None or expected != name:
            faults.append(f"{function} calls {library or '?'} vector {offset}, which Kickstart "
                          f"1.2 has as {expected or 'no call'}: {line.strip()}")
    if calls == 0:
        faults.append("no library call found: the listing is not what this check reads")
    return faults


def check_stack_alignment(listing):
    faults = []
    function = None
    framed = False
    for line in listing:
        start = FUNCTION.match(line)
        if start:
            function = start.group(1)
            framed = False
            continue
        instruction = INSTRUCTION.match(line)
        if not instruction:
            continue
        mnemonic, operands = instruction.groups()
        # a6 is the frame pointer from the link on, and any register before it.
        if mnemonic == "linkw" and operands.startswith("%fp,"):
            framed = True
            continue
        if mnemonic[-1:] not in ("w", "l") or mnemonic in ADDRESS_ONLY:
            continue
        if ODD_ON_STACK.search(operands):
            faults.append(f"{function} reads or writes a word or longword at an odd offset from "
                          f"the stack pointer, an address error on the 68000: {line.strip()}")
        elif framed and ODD_IN_FRAME.search(operands):
            faults.append(f"{function} reads or writes a word or longword at an odd offset from "
                          f"the frame pointer, an address error on the 68000: {line.strip()}")
    return faults


def check_own_files(map_file, own_folder):
    own = os.path.realpath(own_folder) + os.sep
    faults = []
    loaded = 0
    with open(map_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("LOAD "):
                loaded += 1
                path = os.path.realpath(line[5:].strip())
                if not path.startswith(own):
                    faults.append(f"the link loaded {path}, which is not the project's own")
    if loaded == 0:
        faults.append(f"{map_file} names no loaded file")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--own-folder", required=True)
    parser.add_argument("elf")
    args = parser.parse_args()
    faults, listing = check_68000(args.objdump, args.elf)
    faults += check_library_calls(listing)
    faults += check_stack_alignment(listing)
    faults += check_own_files(args.map, args.own_folder)
    for fault in faults:
        print(f"check_program.py: {args.elf}: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()

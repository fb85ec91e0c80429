#!/usr/bin/python3
# runner_test.py - the emulated Amiga's runner on machine code made here: a command that ends,
# one whose return code is not 0, an odd-address read and an instruction the 68000 lacks (each
# crashes the Amiga, which hangs), an endless loop, and a command that hangs only the first machine
# it runs on, which is run again; the commands after each one still run, on a machine booted
# again, and no emulator is left running.
#
# Usage: runner_test.py --work DIR
# Exits 77, the test's skip status, naming what is missing where fs-uae or xvfb-run is missing.
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulated_amiga  # noqa: E402

SKIPPED = 77
HANG_SECONDS = 10

PROGRAMS = {
    # moveq #20,d0; rts: the Shell's FAIL return code.
    'Fail': bytes.fromhex('70144E75'),
    # move.l $1,d0: a long read at an odd address, an address error on the 68000.
    'OddRead': bytes.fromhex('2039000000017000' '4E75'),
    # extb.l d0, a 68020 instruction.
    'Extb': bytes.fromhex('49C070004E75'),
    # bra.s to itself.
    'Spin': bytes.fromhex('60FE'),
    # Hangs the first machine it runs on and ends on the next: it makes the file DH0:spun-once
    # before it spins, and returns 0 where it finds the file (exec's OpenLibrary, dos's Lock,
    # Open, Close and UnLock by their library vector offsets).
    #   move.l 4.w,a6; lea dosname(pc),a1; moveq #0,d0; jsr -552(a6); move.l d0,a6
    #   lea marker(pc),a0; move.l a0,d1; moveq #-2,d2; jsr -84(a6); tst.l d0; bne.s seen
    #   lea marker(pc),a0; move.l a0,d1; move.l #1006,d2; jsr -30(a6); move.l d0,d1; jsr -36(a6)
    #   spin: bra.s spin
    #   seen: move.l d0,d1; jsr -90(a6); move.l a6,a1; move.l 4.w,a6; jsr -414(a6)
    #   moveq #0,d0; rts; dosname: "dos.library\0"; marker: "DH0:spun-once\0"
    'SpinOnce': bytes.fromhex(
        '2c78000443fa004670004eaefdd82c4041fa0046220874fe4eaeffac4a80661841fa0036'
        '2208243c000003ee4eaeffe222004eaeffdc60fe22004eaeffa6224e2c7800044eaefe62'
        '70004e75646f732e6c696272617279004448303a7370756e2d6f6e636500'),
}

# name, command line, seconds allowed, then the output and return code, or the failure's start.
CASES = [
    ('echo', 'Echo "first"', 60, (b'first\n', 0), None),
    ('odd address', 'OddRead', 60, None, 'crashed the Amiga (the log says "Exception 3")'),
    ('return code', 'Fail', 60, (b'', 20), None),
    ('68020 instruction', 'Extb', 60, None,
     'crashed the Amiga (the log says "Illegal instruction")'),
    ('endless loop', 'Spin', HANG_SECONDS, None, 'no return code within %d s' % HANG_SECONDS),
    ('a hang the first time', 'SpinOnce', HANG_SECONDS, (b'', 0), None),
    ('after the others', 'Echo "last"', 60, (b'last\n', 0), None),
]


def emulators_left(work):
    """The processes still running, this one aside, whose command line names the runner's folder
    (a process that has ended has none)."""
    left = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        if int(pid) == os.getpid():
            continue
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                if work.encode() in f.read():
                    left.append(pid)
        except OSError:
            pass
    return left


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--work', required=True)
    args = parser.parse_args()
    missing = emulated_amiga.tools_missing()
    if missing:
        print('SKIPPED: ' + missing)
        return SKIPPED
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, 'drive', 'C'))
    for name, code in PROGRAMS.items():
        with open(os.path.join(work, 'drive', 'C', name), 'wb') as f:
            f.write(emulated_amiga.hunk_program(code))
    commands = [emulated_amiga.Command(name, line, seconds)
                for name, line, seconds, _, _ in CASES]
    outcomes, problems = emulated_amiga.run_batch(
        work, commands, progress=lambda c, o: print(c.name + ': ' + (o.failure or 'ran'),
                                                    flush=True))
    failures = []
    for (name, _, _, result, failure), outcome in zip(CASES, outcomes):
        if failure is not None:
            if outcome.failure != failure:
                failures.append('%s: expected "%s", got %r' % (name, failure,
                                                                 outcome.failure or outcome.status))
        elif outcome.failure is not None or (outcome.output, outcome.status) != result:
            failures.append('%s: expected %r, got %r %r\n%s' % (
                name, result, outcome.output, outcome.status, outcome.failure or ''))
    left = emulators_left(work)
    if left:
        problems.append('processes left running: ' + ' '.join(left))
    return emulated_amiga.verdict(len(CASES), len(failures), failures, problems)


if __name__ == '__main__':
    sys.exit(main())

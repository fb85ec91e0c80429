#!/usr/bin/python3
# roads_test.py - two roads of the Amiga program that the Shell's batch of the emulator test does
# not take, on the emulated Amiga: started as Workbench starts a program from its icon, it must
# reply to the start message and end, without crashing; and with its output on a volume that is
# full, it must fail with return code 10 (and say so on the console).
#
# The free ROM has no Workbench to double-click in, so a small starter of the test's own
# (workbench_start.s, assembled and turned into a hunk file here) loads the program, makes a
# process of it with no CLI structure, sends it a Workbench start message, waits for the reply
# and checks that the process has ended. It keeps what the process writes to its window, which
# must be the native program's usage text, or its report of each slave icon in turn, and the
# line that asks for Return. A program that replies and goes on running
# (reply_and_linger.s) and a missing one show that the starter tells each road apart.
#
# The batch already gives each line an output file, so a second small program (with_output.s)
# runs the program with its output on the file a case names and writes its return code: a file
# that is the host's /dev/full, where every write fails as on a full disk, against a plain file
# (whose report must be the native program's) and NIL:. A copy of the example with keys that
# have no name is reported to a file too: naming them once crashed the 68000.
#
# A third (break_after.s) runs the program on a slave of 1 MiB and sends it Ctrl-C at a given
# tick: it must stop with "***Break" and return code 10, nothing of the report after it, within
# BREAK_TICKS of the break by the Amiga's own clock. A break during the search finds the
# slave's buffer allocated, and exec's FreeMem of it, which no break cuts short, is exec's time,
# not the program's: a fourth program (memory_time.s) times exec's AllocMem and FreeMem of a
# block of the buffer's size in the same boot, and that time is added to the bound. (The free
# ROM's exec takes seconds over a block of 1 MiB, Kickstart's next to nothing.) A break as the
# program starts stops it before it takes the buffer: that bound has nothing added.
#
# Usage: roads_test.py --amiga-program FILE --pellmor PROGRAM --source-dir DIR --work DIR
#                      [--kickstart FILE]
# Exits 77, the test's skip status, naming what is missing where fs-uae, xvfb-run, the m68k
# binutils or the Amiga program is missing.
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulated_amiga  # noqa: E402

SKIPPED = 77
TOOLS = ('m68k-linux-gnu-as', 'm68k-linux-gnu-ld')
PROGRAMS = {'WorkbenchStart': 'workbench_start.s', 'ReplyAndLinger': 'reply_and_linger.s',
            'WithOutput': 'with_output.s', 'BreakAfter': 'break_after.s',
            'MemoryTime': 'memory_time.s'}
EXAMPLE = 'Glimmerfrost.slave'
UNKNOWN_KEYS = 'unknown-keys.slave'
# Where the example's debug and exit keys stand (its header follows a 32-byte load-file header),
# and codes that name no key.
KEYS_AT = 32 + 30
NO_KEYS = b'\x81\xbc'
# The files the program wrote its report to, the slave each is the report of, and its case.
REPORTS = {'report': (EXAMPLE, 'a report to a file'),
           'unknown-keys': (UNKNOWN_KEYS, 'keys with no name')}

# A slave large enough that a Ctrl-C finds the program still at work on it: the example, then
# filler that is no marker.
LARGE = 'large.slave'
LARGE_SIZE = 1 << 20
# The slave's buffer as the program takes it from exec: the file, the zero byte after it, and
# the header amiga/memory.cc keeps before each block.
LARGE_BUFFER = LARGE_SIZE + 1 + 16
# The most ticks (of 1/50 s) from a break to the program's end, 0.3 s: the program sees the break
# within 1/50 s wherever it is, and then closes the slave, writes "***Break" and gives back its
# stack, a few round trips to the file system and exec, which take about a tenth of a second on
# the emulated A500; a start takes as long, from the Shell's call to the slave's opening.
BREAK_TICKS = 15
# name, the ticks after the program's start at which BreakAfter sends Ctrl-C, then whether the
# buffer is allocated by then. The first comes as the program starts, the others during the
# search, which on the 68000 takes seconds over a slave of 1 MiB.
BREAKS = [
    ('Ctrl-C a tick after the start', 1, False),
    ('Ctrl-C three seconds in', 150, True),
    ('Ctrl-C eight seconds in', 400, True),
]
MEMORY_TIME = 'exec\'s time over the slave\'s buffer'

# What a Workbench start writes in its window after the reports, before it waits for Return.
CLOSE_PROMPT = b'\nPress Return to close this window.'
# The program's name in its start message, as the starter gives it.
WORKBENCH_NAME = 'C:pellmor'
# The cases whose window holds text: for each, the slave icons given with the program, none for
# the usage text.
WINDOW_TEXTS = {
    'pellmor from Workbench': [],
    'pellmor from Workbench with slave icons': [EXAMPLE, UNKNOWN_KEYS],
    'pellmor again, after them': [],
}

# name, command line, then the output (after the window's text) and return code wanted.
CASES = [
    ('pellmor from Workbench', 'WorkbenchStart C:pellmor', b'replied and ended\n', 0),
    ('pellmor from Workbench with slave icons',
     'WorkbenchStart C:pellmor %s %s' % (EXAMPLE, UNKNOWN_KEYS), b'replied and ended\n', 0),
    ('a program that replies and goes on', 'WorkbenchStart C:ReplyAndLinger',
     b'replied, but its process still runs\n', 20),
    ('a program that is not there', 'WorkbenchStart C:missing', b'LoadSeg failed\n', 20),
    ('pellmor again, after them', 'WorkbenchStart C:pellmor', b'replied and ended\n', 0),
    ('a report to a full volume', 'WithOutput DH0:full C:pellmor ' + EXAMPLE,
     b'return code 10\n', 0),
    ('the usage text to a full volume', 'WithOutput DH0:full C:pellmor', b'return code 10\n', 0),
    ('a report to a file', 'WithOutput DH0:report C:pellmor ' + EXAMPLE, b'return code 0\n', 0),
    ('a report to NIL:', 'WithOutput NIL: C:pellmor ' + EXAMPLE, b'return code 0\n', 0),
    ('keys with no name', 'WithOutput DH0:unknown-keys C:pellmor ' + UNKNOWN_KEYS,
     b'return code 0\n', 0),
]


def assemble(source_dir, source, work, hunk_file):
    """Assembles `source` for the 68000 and links it as the Amiga program is linked, then turns
    it into the hunk file `hunk_file` with the program's own converter."""
    obj = os.path.join(work, os.path.basename(source) + '.o')
    elf = os.path.join(work, os.path.basename(source) + '.elf')
    subprocess.run([TOOLS[0], '-m68000', '-I', os.path.dirname(source), '-o', obj, source],
                   check=True)
    subprocess.run([TOOLS[1], '-q', '-T', os.path.join(source_dir, 'amiga', 'amiga.ld'), '-o',
                    elf, obj], check=True)
    subprocess.run([sys.executable, os.path.join(source_dir, 'amiga', 'elf2hunk.py'), elf,
                    hunk_file], check=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-program', '--pellmor', '--source-dir', '--work'):
        parser.add_argument(option, required=True)
    parser.add_argument('--kickstart', default='')
    args = parser.parse_args()
    kickstart = emulated_amiga.kickstart_file(args.kickstart)
    args.pellmor = os.path.abspath(args.pellmor)
    missing = emulated_amiga.program_missing(args.amiga_program, kickstart)
    if missing is None and not os.path.exists('/dev/full'):
        missing = 'no /dev/full on this host'
    for tool in TOOLS:
        if missing is None and shutil.which(tool) is None:
            missing = tool + ' is not installed (Debian package binutils-m68k-linux-gnu)'
    if missing:
        print('SKIPPED: ' + missing)
        return SKIPPED

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, 'drive')
    commands_folder = os.path.join(drive, 'C')
    os.makedirs(commands_folder)
    with open(os.path.join(args.source_dir, 'examples', EXAMPLE), 'rb') as f:
        example = f.read()
    with open(os.path.join(drive, EXAMPLE), 'wb') as f:
        f.write(example)
    with open(os.path.join(drive, UNKNOWN_KEYS), 'wb') as f:
        f.write(example[:KEYS_AT] + NO_KEYS + example[KEYS_AT + len(NO_KEYS):])
    with open(os.path.join(drive, LARGE), 'wb') as f:
        f.write(example + b'\x4e' * (LARGE_SIZE - len(example)))
    os.symlink('/dev/full', os.path.join(drive, 'full'))
    shutil.copyfile(args.amiga_program, os.path.join(commands_folder, 'pellmor'))
    here = os.path.dirname(os.path.abspath(__file__))
    for name, source in PROGRAMS.items():
        assemble(args.source_dir, os.path.join(here, source), work,
                 os.path.join(commands_folder, name))

    commands = [emulated_amiga.Command(name, line) for name, line, _, _ in CASES]
    commands += [emulated_amiga.Command(name, 'BreakAfter %d C:pellmor %s' % (ticks, LARGE))
                 for name, ticks, _ in BREAKS]
    commands.append(emulated_amiga.Command(MEMORY_TIME, 'MemoryTime %d' % LARGE_BUFFER))
    outcomes, problems = emulated_amiga.run_batch(
        work, commands, kickstart=kickstart,
        progress=lambda command, outcome: print(
            '%s: %s' % (command.name, outcome.failure or 'return code %d' % outcome.status),
            flush=True))
    failures = []
    failed = set()

    def native_output(*slaves):
        return subprocess.run([WORKBENCH_NAME] + list(slaves), executable=args.pellmor,
                              cwd=drive, stdout=subprocess.PIPE).stdout

    for (name, line, output, status), outcome in zip(CASES, outcomes):
        if name in WINDOW_TEXTS:
            slaves = WINDOW_TEXTS[name]
            window = b''.join(native_output(slave) for slave in slaves) or native_output()
            output = window + CLOSE_PROMPT + output
        if outcome.failure is not None:
            failures.append('%s (%s): %s\n%s' % (name, line, outcome.failure, outcome.log))
            failed.add(name)
        elif (outcome.output, outcome.status) != (output, status):
            failures.append('%s (%s): wrote %r with return code %d, wanted %r with %d' %
                            (name, line, outcome.output, outcome.status, output, status))
            failed.add(name)
    # exec's ticks to allocate the buffer and to give it back, which the bound leaves out.
    memory = outcomes[-1]
    exec_ticks = None
    if memory.failure is not None:
        failures.append('%s: %s\n%s' % (MEMORY_TIME, memory.failure, memory.log))
    else:
        lines = memory.output.decode('latin-1').splitlines()
        if (len(lines) != 2 or not lines[0].startswith('ticks to allocate ') or
                not lines[1].startswith('ticks to give back ')):
            failures.append('%s: wrote %r' % (MEMORY_TIME, memory.output))
        else:
            exec_ticks = int(lines[1].rpartition(' ')[2])
            print('%s: %s' % (MEMORY_TIME, ', '.join(lines)), flush=True)
    # Stopped by Ctrl-C: "***Break" last and return code 10, within the bound by the Amiga's
    # clock.
    for (name, ticks, allocated), outcome in zip(BREAKS, outcomes[len(CASES):]):
        if outcome.failure is not None:
            failures.append('%s: %s\n%s' % (name, outcome.failure, outcome.log))
            failed.add(name)
            continue
        tail = outcome.output.rpartition(b'***Break\n')[2]
        lines = tail.decode('latin-1').splitlines()
        print('%s: %s' % (name, ', '.join(lines[1:])), flush=True)
        if (b'***Break\n' not in outcome.output or lines[:1] != ['return code 10'] or
                len(lines) != 3 or not lines[2].startswith('ticks after the break ')):
            failures.append('%s: wrote %r, wanted "***Break", return code 10 and the break '
                            'sent before the end' % (name, outcome.output[-200:]))
            failed.add(name)
            continue
        if exec_ticks is None:
            failed.add(name)
            continue
        after = int(lines[2].rpartition(' ')[2])
        bound = BREAK_TICKS + (exec_ticks if allocated else 0)
        if after > bound:
            failures.append('%s: ended %d ticks after the break, over the %d allowed (%d ticks '
                            'and, where the buffer was taken, exec\'s %d to give it back)' %
                            (name, after, bound, BREAK_TICKS, exec_ticks))
            failed.add(name)
    # The reports the program wrote to files are the native program's, byte for byte.
    for report, (slave, case) in REPORTS.items():
        native = subprocess.run([args.pellmor, slave], cwd=drive, stdout=subprocess.PIPE).stdout
        if slave == UNKNOWN_KEYS and native.count(b'Unknown key!') != 2:
            failures.append('%s: the native report names its keys: %r' % (slave, native))
            failed.add(case)
        path = os.path.join(drive, report)
        written = open(path, 'rb').read() if os.path.exists(path) else None
        if written != native:
            failures.append('%s: DH0:%s holds %r, not the native program\'s %r' %
                            (slave, report, written, native))
            failed.add(case)
    return emulated_amiga.verdict(len(CASES) + len(BREAKS), len(failed), failures, problems)


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
# workbench_test.py - the Amiga program started as Workbench starts a program from its icon, on
# the emulated Amiga: it must reply to the start message and end, without crashing.
#
# The free ROM has no Workbench to double-click in, so a small starter of the test's own
# (workbench_start.s, assembled and turned into a hunk file here) loads the program, makes a
# process of it with no CLI structure, sends it a Workbench start message, waits for the reply
# and checks that the process has ended. A program that replies and goes on running
# (reply_and_linger.s) and a missing one show that the starter tells each road apart.
#
# Usage: workbench_test.py --amiga-program FILE --source-dir DIR --work DIR [--kickstart FILE]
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
PROGRAMS = {'WorkbenchStart': 'workbench_start.s', 'ReplyAndLinger': 'reply_and_linger.s'}

# name, command line, then the output and return code wanted.
CASES = [
    ('pellmor from Workbench', 'WorkbenchStart C:pellmor', b'replied and ended\n', 0),
    ('a program that replies and goes on', 'WorkbenchStart C:ReplyAndLinger',
     b'replied, but its process still runs\n', 20),
    ('a program that is not there', 'WorkbenchStart C:missing', b'LoadSeg failed\n', 20),
    ('pellmor again, after them', 'WorkbenchStart C:pellmor', b'replied and ended\n', 0),
]


def assemble(source_dir, source, work, hunk_file):
    """Assembles `source` for the 68000 and links it as the Amiga program is linked, then turns
    it into the hunk file `hunk_file` with the program's own converter."""
    obj = os.path.join(work, os.path.basename(source) + '.o')
    elf = os.path.join(work, os.path.basename(source) + '.elf')
    subprocess.run([TOOLS[0], '-m68000', '-o', obj, source], check=True)
    subprocess.run([TOOLS[1], '-q', '-T', os.path.join(source_dir, 'amiga', 'amiga.ld'), '-o',
                    elf, obj], check=True)
    subprocess.run([sys.executable, os.path.join(source_dir, 'amiga', 'elf2hunk.py'), elf,
                    hunk_file], check=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-program', '--source-dir', '--work'):
        parser.add_argument(option, required=True)
    parser.add_argument('--kickstart', default='')
    args = parser.parse_args()
    kickstart = args.kickstart or os.environ.get('PELLMOR_AMIGA_KICKSTART', '')
    missing = emulated_amiga.tools_missing()
    for tool in TOOLS:
        if missing is None and shutil.which(tool) is None:
            missing = tool + ' is not installed (Debian package binutils-m68k-linux-gnu)'
    if missing is None and not os.path.isfile(args.amiga_program):
        missing = 'no Amiga program at ' + args.amiga_program
    if missing is None and kickstart and not os.path.isfile(kickstart):
        missing = 'no Kickstart ROM file at ' + kickstart
    if missing:
        print('SKIPPED: ' + missing)
        return SKIPPED

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    commands_folder = os.path.join(work, 'drive', 'C')
    os.makedirs(commands_folder)
    shutil.copyfile(args.amiga_program, os.path.join(commands_folder, 'pellmor'))
    here = os.path.dirname(os.path.abspath(__file__))
    for name, source in PROGRAMS.items():
        assemble(args.source_dir, os.path.join(here, source), work,
                 os.path.join(commands_folder, name))

    commands = [emulated_amiga.Command(name, line) for name, line, _, _ in CASES]
    outcomes, problems = emulated_amiga.run_batch(
        work, commands, kickstart=kickstart,
        progress=lambda command, outcome: print(
            '%s: %s' % (command.name, outcome.failure or 'return code %d' % outcome.status),
            flush=True))
    failures = []
    for (name, line, output, status), outcome in zip(CASES, outcomes):
        if outcome.failure is not None:
            failures.append('%s (%s): %s\n%s' % (name, line, outcome.failure, outcome.log))
        elif (outcome.output, outcome.status) != (output, status):
            failures.append('%s (%s): wrote %r with return code %d, wanted %r with %d' %
                            (name, line, outcome.output, outcome.status, output, status))
    print('%d passed, %d failed' % (len(CASES) - len(failures), len(failures)))
    for failure in failures + problems:
        print('FAILED: ' + failure)
    return 1 if failures or problems else 0


if __name__ == '__main__':
    sys.exit(main())

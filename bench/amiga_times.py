#!/usr/bin/python3
# amiga_times.py - times the Amiga program on an emulated Amiga 500 (fs-uae, cycle-exact 68000 at
# 7 MHz, which the emulator runs at the real machine's pace): the two examples and slaves of
# 64 KB and 256 KB, random bytes and near misses, each run several times in one boot.
#
# Usage: bench/amiga_times.py --amiga-program FILE --make-bench-slave TOOL --examples DIR
#                             --work DIR [--runs N]
# A run's time is from one return code written to the next: the Shell's CD, the program loaded
# from the emulated hard drive and run on the slave, its report written to a file there, and the
# Echo of its return code. The usage text, which reads no file, is timed alike as the baseline.
# The memory is what the program takes from the system: its hunks as loaded (from the hunk
# header), its own stack and the slave's buffer of the file's size and one byte.
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests',
                                'amiga'))
import emulated_amiga  # noqa: E402

PROGRAM_STACK = 16384  # the stack the program runs on from the Shell (amiga/startup.cc)
HUNK_HEADER = 0x3F3
SLAVES = [('64k-random.slave', 'random', 64 << 10), ('256k-random.slave', 'random', 256 << 10),
          ('256k-dollars.slave', 'dollars', 256 << 10)]


def hunk_memory(path):
    """The bytes the hunks of the load file at `path` take once loaded."""
    with open(path, 'rb') as f:
        data = f.read()
    magic, names, count, first, last = struct.unpack_from('>5L', data)
    if magic != HUNK_HEADER or names != 0:
        raise SystemExit('%s is no load file of this form' % path)
    sizes = struct.unpack_from('>%dL' % (last - first + 1), data, 20)
    return sum((size & 0x3FFFFFFF) * 4 for size in sizes)


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-program', '--make-bench-slave', '--examples', '--work'):
        parser.add_argument(option, required=True)
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    missing = emulated_amiga.tools_missing()
    if missing:
        raise SystemExit(missing)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, 'drive')
    os.makedirs(os.path.join(drive, 'C'))
    shutil.copyfile(args.amiga_program, os.path.join(drive, 'C', 'pellmor'))
    slaves = []
    for name in ('Glimmerfrost.slave', 'Quillhaven.slave'):
        shutil.copyfile(os.path.join(args.examples, name), os.path.join(drive, name))
        slaves.append(name)
    for name, filler, size in SLAVES:
        subprocess.run([args.make_bench_slave, filler, str(size), os.path.join(drive, name)],
                       check=True)
        slaves.append(name)
    timed = [('(usage text)', 'pellmor')] + [(name, 'pellmor ' + name) for name in slaves]
    # One run of the usage text first, so that every timed run follows another.
    commands = [emulated_amiga.Command('warm-up', 'pellmor')]
    for name, line in timed:
        commands += [emulated_amiga.Command(name, line, 300) for _ in range(args.runs)]
    outcomes, problems = emulated_amiga.run_batch(work, commands)
    for problem in problems:
        print('problem: ' + problem)
    program = hunk_memory(args.amiga_program)
    print('program: %d bytes on disk, %d bytes of hunks loaded' % (
        os.path.getsize(args.amiga_program), program))
    print('%-20s %9s %9s %9s %9s %12s' % ('slave', 'bytes', 'median s', 'min s', 'max s',
                                          'memory KB'))
    for name, _ in timed:
        times = []
        for index, command in enumerate(commands):
            if command.name != name:
                continue
            before, outcome = outcomes[index - 1], outcomes[index]
            if outcome.failure or before.failure:
                print('%s: %s' % (name, outcome.failure or 'the run before it failed'))
                continue
            times.append(outcome.written - before.written)
        size = os.path.getsize(os.path.join(drive, name)) if name in slaves else 0
        memory = program + PROGRAM_STACK + (size + 1 if name in slaves else 0)
        if times:
            print('%-20s %9d %9.2f %9.2f %9.2f %12.1f' % (
                name, size, statistics.median(times), min(times), max(times), memory / 1024))
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
# amiga_times.py - times the Amiga program on an emulated Amiga 500 (fs-uae, cycle-exact 68000 at
# 7 MHz, which the emulator runs at the real machine's pace): the two examples and slaves of
# 64 KB and 256 KB, random bytes and near misses, each run several times in one boot.
#
# Usage: bench/amiga_times.py --amiga-program FILE --make-bench-slave TOOL --examples DIR
#                             --work DIR [--runs N]
# Times are the Amiga's own, from its DateStamp (ticks of 1/50 s), taken before and after N runs
# in a row, so that a busy host that slows the emulator does not change them. A run is the
# program loaded from the emulated hard drive and run on the slave, its report written to a file
# there, with the Shell's lines around it; the usage text, which reads no file, is timed alike as
# the baseline.
# The memory is what the program takes from the system: its hunks as loaded (from the hunk
# header), its own stack and the slave's buffer of the file's size and one byte.
import argparse
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests',
                                'amiga'))
import emulated_amiga  # noqa: E402

# Writes the Amiga's DateStamp (days, minutes, ticks: three big-endian longwords) to its output.
#   movem.l d2-d3/a6,-(sp); move.l 4.w,a6; lea dosname(pc),a1; moveq #0,d0; jsr -552(a6)
#   tst.l d0; beq.s nolib; move.l d0,a6; lea -12(sp),sp; move.l sp,d1; jsr -192(a6)
#   jsr -60(a6); move.l d0,d1; move.l sp,d2; moveq #12,d3; jsr -48(a6); lea 12(sp),sp
#   move.l a6,a1; move.l 4.w,a6; jsr -414(a6)
#   nolib: movem.l (sp)+,d2-d3/a6; moveq #0,d0; rts; dosname: "dos.library\0"
DATE_STAMP_PROGRAM = emulated_amiga.hunk_program(bytes.fromhex(
    '48e730022c78000443fa003c70004eaefdd84a8067282c404feffff4220f4eaeff404eaeffc42200240f'
    '760c4eaeffd04fef000c224e2c7800044eaefe624cdf400c70004e75646f732e6c69627261727900'))
TICKS_PER_SECOND = 50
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
    with open(os.path.join(drive, 'C', 'DateStamp'), 'wb') as f:
        f.write(DATE_STAMP_PROGRAM)
    timed = [('(usage text)', 'pellmor')] + [(name, 'pellmor ' + name) for name in slaves]
    commands = []
    for name, line in timed:
        commands.append(emulated_amiga.Command('stamp', 'DateStamp'))
        commands += [emulated_amiga.Command(name, line, 300) for _ in range(args.runs)]
        commands.append(emulated_amiga.Command('stamp', 'DateStamp'))
    outcomes, problems = emulated_amiga.run_batch(work, commands)
    for problem in problems:
        print('problem: ' + problem)
    program = hunk_memory(args.amiga_program)
    print('program: %d bytes on disk, %d bytes of hunks loaded' % (
        os.path.getsize(args.amiga_program), program))
    print('%-20s %9s %12s %12s' % ('slave', 'bytes', 's per run', 'memory KB'))
    at = 0
    for name, _ in timed:
        block = outcomes[at:at + args.runs + 2]
        at += args.runs + 2
        failed = [o.failure for o in block if o.failure]
        if failed:
            print('%s: %s' % (name, failed[0]))
            continue
        days, minutes, ticks = zip(*(struct.unpack('>3l', o.output) for o in (block[0],
                                                                            block[-1])))
        elapsed = ((days[1] - days[0]) * 1440 * 60 + (minutes[1] - minutes[0]) * 60) * \
            TICKS_PER_SECOND + ticks[1] - ticks[0]
        size = os.path.getsize(os.path.join(drive, name)) if name in slaves else 0
        memory = program + PROGRAM_STACK + (size + 1 if name in slaves else 0)
        print('%-20s %9d %12.2f %12.1f' % (name, size, elapsed / TICKS_PER_SECOND / args.runs,
                                           memory / 1024))
    return 0


if __name__ == '__main__':
    sys.exit(main())

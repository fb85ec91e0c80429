#!/usr/bin/python3
# amiga_test.py - the Amiga program on an emulated Amiga 500: the examples against their .report
# files, and generated slaves, odd files and command lines against the native program's output
# and exit status, byte for byte, the statuses mapped to the Amiga's return codes; and a hostile
# slave's report on the Shell's console, picture for picture, against the console showing the
# native program's report from a terminal, copied there.
#
# Usage: amiga_test.py --amiga-program FILE --pellmor PROGRAM --run-on-terminal TOOL
#                      --make-slaves TOOL --examples DIR --work DIR [--kickstart FILE]
#                      [--fast-memory KB]
# The Kickstart is the emulator's own free one unless --kickstart, or else the environment's
# PELLMOR_AMIGA_KICKSTART, names a ROM file. Exits 77, the test's skip status, naming what is missing where fs-uae,
# xvfb-run or the Amiga program is missing.
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulated_amiga  # noqa: E402

SKIPPED = 77
# The native program's exit statuses and the AmigaDOS return codes that stand for them: a
# report, a file that is no slave (WARN), a file that could not be read (ERROR).
AMIGA_RETURN_CODE = {0: 0, 1: 5, 2: 10}
EXAMPLES = ('Glimmerfrost', 'Quillhaven')
LARGE_SECONDS = 300
# Slaves whose report is also shown on the Shell's console, where the program asks IsInteractive
# and shows control bytes instead of sending them.
CONSOLE_SLAVES = ['controls.slave']
# The ROM's Shell has no Type command: this one copies the file shown.txt to the Shell's output,
# 256 bytes at a time through a buffer on the stack (exec's OpenLibrary and CloseLibrary, dos's
# Output, Open, Read, Write and Close, by their library vector offsets).
#   move.l 4.w,a6; lea dosname(pc),a1; moveq #0,d0; jsr -552(a6); tst.l d0; beq.s nolib
#   move.l d0,a6; jsr -60(a6); move.l d0,d7; lea filename(pc),a0; move.l a0,d1
#   move.l #1005,d2; jsr -30(a6); move.l d0,d6; beq.s close_library; lea -256(sp),sp
#   copy: move.l d6,d1; move.l sp,d2; move.l #256,d3; jsr -42(a6); tst.l d0; ble.s copied
#   move.l d0,d3; move.l d7,d1; move.l sp,d2; jsr -48(a6); bra.s copy
#   copied: lea 256(sp),sp; move.l d6,d1; jsr -36(a6)
#   close_library: move.l a6,a1; move.l 4.w,a6; jsr -414(a6); nolib: moveq #0,d0; rts
#   dosname: "dos.library\0"; filename: "shown.txt\0"
SHOW_FILE_PROGRAM = emulated_amiga.hunk_program(bytes.fromhex(
    '2c78000443fa006270004eaefdd84a8067522c404eaeffc42e0041fa00582208243c000003ed4eaeffe2'
    '2c00672c4fefff002206240f263c000001004eaeffd64a806f0c26002207240f4eaeffd060e24fef0100'
    '22064eaeffdc224e2c7800044eaefe6270004e75646f732e6c6962726172790073686f776e2e74787400'))


def amiga_quoted(word):
    """`word` as one argument of an AmigaDOS command line: in quotes when it holds a space."""
    if ' ' not in word and '"' not in word:
        return word
    return '"' + word.replace('*', '**').replace('"', '*"') + '"'


class Case:
    """`pellmor ARGUMENTS` on both; or, with `line`, the Amiga's own command line (after the
    command's name), whose output is `prefix` and then the native program's for ARGUMENTS, or
    else `wanted`, an output and return code of the Amiga's own."""

    def __init__(self, name, arguments, expected_file=None, seconds=60, line=None, prefix=b'',
                 wanted=None):
        self.name = name
        self.arguments = arguments
        self.expected_file = expected_file
        self.seconds = seconds
        self.line = line
        self.prefix = prefix
        self.wanted = wanted


# Answers to the template, read from the input after `?`.
ANSWERS = {'answer-name': 'cases/version-19.slave\n', 'answer-question': '?\n',
           'answer-keyword': 'slave "cases/two words.slave"\n'}
TEMPLATE_PROMPT = b'SLAVE/A: '
BAD_ARGUMENTS = (b'pellmor: bad arguments\n', 20)


def cases(drive):
    listed = [Case('usage text', [])]
    for name in EXAMPLES:
        listed.append(Case('example ' + name, ['examples/%s.slave' % name],
                           expected_file='%s.report' % name))
    for name in sorted(os.listdir(os.path.join(drive, 'cases'))):
        size = os.path.getsize(os.path.join(drive, 'cases', name))
        listed.append(Case(name, ['cases/' + name],
                           seconds=LARGE_SECONDS if size > 32 << 10 else 60))
    listed += [
        Case('a folder', ['cases']),
        Case('a missing file', ['cases/missing.slave']),
        Case('further arguments', ['cases/version-19.slave', 'ignored', 'words']),
        # The template: ? reads the names from the input, where NIL: gives none.
        Case('? answered from NIL:', [], line='<NIL: ?', prefix=TEMPLATE_PROMPT),
        Case('? answered with a name', ['cases/version-19.slave'], line='<answer-name ?',
             prefix=TEMPLATE_PROMPT),
        Case('? answered with the keyword', ['cases/two words.slave'], line='<answer-keyword ?',
             prefix=TEMPLATE_PROMPT),
        Case('? answered with ?', [], line='<answer-question ?',
             wanted=(TEMPLATE_PROMPT + BAD_ARGUMENTS[0], BAD_ARGUMENTS[1])),
        Case('the keyword, then the name', ['cases/version-19.slave'],
             line='SLAVE cases/version-19.slave'),
        Case('the keyword with an equals sign', ['cases/version-19.slave'],
             line='slave=cases/version-19.slave'),
        Case('the keyword and a further name', ['cases/version-19.slave', 'cases/empty.slave'],
             line='cases/empty.slave Slave cases/version-19.slave'),
        Case('the keyword with no name', [], line='SLAVE', wanted=BAD_ARGUMENTS),
        Case('the keyword twice', [], line='SLAVE a SLAVE b', wanted=BAD_ARGUMENTS),
    ]
    return listed


def console_check(args, work, name):
    """The report of `name` on the Shell's console window against the console showing the
    native program's report on a terminal that is not UTF-8 (control bytes shown, never sent),
    picture for picture; a failure's text, or None."""
    drive = os.path.join(work, 'drive')
    environment = dict(os.environ, LANG='C')
    for variable in ('LC_ALL', 'LC_CTYPE'):
        environment.pop(variable, None)
    shown = subprocess.run([args.run_on_terminal, '--to-terminal', args.pellmor,
                            'cases/' + name], cwd=drive, env=environment,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout
    if b'\x1b' in shown or b'\x9b' in shown or b'^[' not in shown:
        return 'console %s: the native program\'s terminal report is not the shown form' % name
    with open(os.path.join(drive, 'shown.txt'), 'wb') as f:
        f.write(shown)
    pictures = []
    with open(os.path.join(drive, 'C', 'ShowFile'), 'wb') as f:
        f.write(SHOW_FILE_PROGRAM)
    for line in ('pellmor cases/' + amiga_quoted(name), 'ShowFile'):
        pixels, failure = emulated_amiga.console_picture(work, line, args.kickstart,
                                                         args.fast_memory)
        if failure:
            return 'console %s: %s: %s' % (name, line, failure)
        pictures.append(pixels)
    print('console %s: %s' % (name, 'the same picture' if pictures[0] == pictures[1] else
                              'pictures differ'))
    if pictures[0] != pictures[1]:
        for which, pixels in zip(('program', 'copied'), pictures):
            emulated_amiga.write_png(pixels, os.path.join(work, 'console-%s.png' % which))
        return ('console %s: the console shows the report otherwise than the native program\'s '
                'shown text (console-program.png, console-copied.png in %s)' % (name, work))
    return None


def native(pellmor, drive, arguments):
    """The native program's standard output and exit status for `pellmor ARGUMENTS` run in
    `drive`. What it writes to standard error the Amiga program writes to the console, which the
    batch does not redirect."""
    result = subprocess.run(['pellmor'] + arguments, executable=pellmor, cwd=drive,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout, result.returncode


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-program', '--pellmor', '--run-on-terminal', '--make-slaves',
                   '--examples', '--work'):
        parser.add_argument(option, required=True)
    parser.add_argument('--kickstart', default='')
    parser.add_argument('--fast-memory', type=int, default=emulated_amiga.DEFAULT_FAST_MEMORY_KB)
    args = parser.parse_args()
    args.kickstart = emulated_amiga.kickstart_file(args.kickstart)
    for name in ('amiga_program', 'pellmor', 'run_on_terminal', 'make_slaves', 'examples'):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    missing = emulated_amiga.program_missing(args.amiga_program, args.kickstart)
    if missing:
        print('SKIPPED: ' + missing)
        return SKIPPED

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, 'drive')
    for folder in ('C', 'cases', 'examples'):
        os.makedirs(os.path.join(drive, folder))
    shutil.copyfile(args.amiga_program, os.path.join(drive, 'C', 'pellmor'))
    for name in EXAMPLES:
        shutil.copyfile(os.path.join(args.examples, name + '.slave'),
                        os.path.join(drive, 'examples', name + '.slave'))
    subprocess.run([args.make_slaves, os.path.join(drive, 'cases')], check=True)
    for name, text in ANSWERS.items():
        with open(os.path.join(drive, name), 'w') as f:
            f.write(text)

    listed = cases(drive)
    expected = []
    for case in listed:
        output, status = case.wanted or native(args.pellmor, drive, case.arguments)
        expected.append((case.prefix + output, status if case.wanted else
                         AMIGA_RETURN_CODE[status]))
    commands = [emulated_amiga.Command(
        case.name, 'pellmor ' + case.line if case.line else
        ' '.join(['pellmor'] + [amiga_quoted(a) for a in case.arguments]),
        case.seconds) for case in listed]
    print('Kickstart: ' + (args.kickstart or "the emulator's own free ROM"))
    started = time.monotonic()
    last = [started]

    def progress(command, outcome):
        now = time.monotonic()
        print('%6.1f s  %s: %s' % (now - last[0], command.name,
                                   outcome.failure or 'return code %d' % outcome.status),
              flush=True)
        last[0] = now

    outcomes, problems = emulated_amiga.run_batch(work, commands, kickstart=args.kickstart,
                                                  fast_memory_kb=args.fast_memory,
                                                  progress=progress)
    print('%.0f s in all' % (time.monotonic() - started))

    failures = []
    failed_cases = set()
    for case, (output, status), outcome in zip(listed, expected, outcomes):
        before = len(failures)
        if outcome.failure is not None:
            failures.append('%s: %s\n%s' % (case.name, outcome.failure, outcome.log))
            failed_cases.add(case.name)
            continue
        wanted = []
        if case.expected_file and not case.line:
            with open(os.path.join(args.examples, case.expected_file), 'rb') as f:
                wanted.append((case.expected_file, f.read()))
        wanted.append(('the native program', output))
        for source, text in wanted:
            if outcome.output != text:
                failures.append('%s: the output differs from %s\n  Amiga:  %r\n  wanted: %r' %
                                (case.name, source, outcome.output, text))
        if outcome.status != status:
            failures.append('%s: return code %d, wanted %d' % (case.name, outcome.status, status))
        if len(failures) > before:
            failed_cases.add(case.name)
    for name in CONSOLE_SLAVES:
        failure = console_check(args, work, name)
        if failure:
            failures.append(failure)
            failed_cases.add('console ' + name)
    listed += CONSOLE_SLAVES
    return emulated_amiga.verdict(len(listed), len(failed_cases), failures, problems)


if __name__ == '__main__':
    sys.exit(main())

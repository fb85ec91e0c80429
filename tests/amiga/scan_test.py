#!/usr/bin/python3
# scan_test.py - pellmor-scan on an emulated Amiga 500 against the native pellmor-scan: a drawer
# tree of generated slaves walked in each format and with each option, the same tree walked by
# the native program from the same folder, byte for byte, the statuses mapped to the Amiga's
# return codes; the template's `?`, bad arguments, and a path that does not exist; and Ctrl-C
# during a walk (by roads_test.py's BreakAfter, where the m68k binutils assemble it), which must
# end the listing with "***Break" and return code 10, what came before it the native listing's
# start.
#
# Usage: scan_test.py --amiga-scan FILE --pellmor-scan PROGRAM --make-tree TOOL --source-dir DIR
#                     --work DIR [--kickstart FILE] [--fast-memory KB]
# Exits 77, the test's skip status, naming what is missing where fs-uae, xvfb-run or the Amiga
# program is missing.
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulated_amiga  # noqa: E402
import roads_test  # noqa: E402

SKIPPED = 77
AMIGA_RETURN_CODE = {0: 0, 1: 5, 2: 10}
# The folders of make_scan_tree's collection that the Amiga's file system takes as they are:
# its hostile names hold bytes an Amiga name cannot, and its UTF-8 name would reach the Amiga in
# ISO-8859-1.
KEPT_FOLDERS = ('Games', 'Versions', 'Crafted', 'NotSlaves', 'Other')
# Every field but the checksums, in the table's order: what JSON holds on the Amiga by default.
FIELDS_BUT_CHECKSUMS = ('path,member,member_method,outcome,reason,size,quandel_version,flags,'
                        'flag_texts,base_memory,fake_exec,game_loader,game_loader_offset,subdir,'
                        'files_not_cached,debug_key,debug_key_code,exit_key,exit_key_code,'
                        'expansion_memory,expansion_optional,kickstart_size,kickstart_names,'
                        'kickstart_releases,kickstart_crcs,kickstart_needed,title,copyright,info,'
                        'version_string,cut')
TEMPLATE_PROMPT = b'PATH/M,FORMAT/K,FIELDS/K,OUTCOME/K,ALL/S,NOHEADER/S: '
BAD_ARGUMENTS = (b'pellmor-scan: bad arguments\n', 20)
ANSWERS = {'answer-paths': 'tree/Versions FORMAT csv\n', 'answer-question': '?\n'}
# Breaks: the ticks (of 1/50 s) after the start at which BreakAfter sends Ctrl-C: as the program
# starts, and in the midst of a walk of every file, which takes the 68000 many seconds.
BREAKS = [('Ctrl-C a tick after the start', 1), ('Ctrl-C two seconds into the walk', 100)]
BREAK_LINE = ['tree', '--all', '--fields=path,outcome,size']


class Case:
    """`line` on the Amiga after the command's name, against the native program with
    `arguments` (and --no-archives, as the Amiga reads no archives), or against `wanted`, an
    output and return code of the Amiga's own; `prefix` goes before the native output."""

    def __init__(self, name, line, arguments=None, prefix=b'', wanted=None, seconds=240):
        self.name = name
        self.line = line
        self.arguments = arguments
        self.prefix = prefix
        self.wanted = wanted
        self.seconds = seconds


def cases():
    return [
        Case('the tree in TSV, the default off a console', 'tree', ['tree']),
        Case('the table', 'tree FORMAT=table', ['--format=table', 'tree']),
        Case('CSV', 'tree format csv', ['--format=csv', 'tree']),
        Case('JSON: every field but the checksums', 'tree FORMAT=json',
             ['--format=json', '--fields=' + FIELDS_BUT_CHECKSUMS, 'tree']),
        Case('JSON lines', 'FORMAT=jsonl tree',
             ['--format=jsonl', '--fields=' + FIELDS_BUT_CHECKSUMS, 'tree']),
        Case('JSON with the checksums named', 'tree FORMAT=json FIELDS=path,size,crc32,sha1',
             ['--format=json', '--fields=path,size,crc32,sha1', 'tree']),
        Case('every file', 'tree ALL FIELDS=path,outcome,title', ['--all',
             '--fields=path,outcome,title', 'tree']),
        Case('no heading, the slaves only', 'NOHEADER tree OUTCOME=slave FORMAT=table',
             ['--no-header', '--outcome=slave', '--format=table', 'tree']),
        Case('two paths, a file and a drawer', 'tree/Other/Game.bin tree/NotSlaves',
             ['tree/Other/Game.bin', 'tree/NotSlaves']),
        Case('a drawer with a slash after it', 'tree/Versions/', ['tree/Versions/']),
        Case('a drawer with no slave', 'tree/Other', ['tree/Other']),
        Case('? answered with paths', '<answer-paths ?', ['--format=csv', 'tree/Versions'],
             prefix=TEMPLATE_PROMPT),
        Case('? answered with ?', '<answer-question ?',
             wanted=(TEMPLATE_PROMPT + BAD_ARGUMENTS[0], BAD_ARGUMENTS[1])),
        Case('an unknown format', 'tree FORMAT=xml', wanted=BAD_ARGUMENTS),
        Case('a keyword with no value', 'tree FIELDS', wanted=BAD_ARGUMENTS),
        Case('an unknown field', 'tree FIELDS=path,colour', wanted=BAD_ARGUMENTS),
        Case('an unknown outcome', 'tree OUTCOME=maybe', wanted=BAD_ARGUMENTS),
        Case('a switch given a value', 'tree ALL=yes', wanted=BAD_ARGUMENTS),
    ]


def native(scan, drive, arguments):
    result = subprocess.run(['pellmor-scan', '--no-archives'] + arguments, executable=scan,
                            cwd=drive, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout, AMIGA_RETURN_CODE[result.returncode]


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-scan', '--pellmor-scan', '--make-tree', '--source-dir', '--work'):
        parser.add_argument(option, required=True)
    parser.add_argument('--kickstart', default='')
    parser.add_argument('--fast-memory', type=int, default=emulated_amiga.DEFAULT_FAST_MEMORY_KB)
    args = parser.parse_args()
    args.kickstart = emulated_amiga.kickstart_file(args.kickstart)
    for name in ('amiga_scan', 'pellmor_scan', 'make_tree'):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    missing = emulated_amiga.program_missing(args.amiga_scan, args.kickstart)
    if missing:
        print('SKIPPED: ' + missing)
        return SKIPPED

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    drive = os.path.join(work, 'drive')
    os.makedirs(os.path.join(drive, 'C'))
    shutil.copyfile(args.amiga_scan, os.path.join(drive, 'C', 'pellmor-scan'))
    whole = os.path.join(work, 'whole-tree')
    subprocess.run([args.make_tree, whole], check=True)
    for folder in KEPT_FOLDERS:
        shutil.copytree(os.path.join(whole, folder), os.path.join(drive, 'tree', folder))
    for name, text in ANSWERS.items():
        with open(os.path.join(drive, name), 'w') as f:
            f.write(text)

    listed = cases()
    expected = [case.wanted or native(args.pellmor_scan, drive, case.arguments)
                for case in listed]
    expected = [(case.prefix + output, status) for case, (output, status) in zip(listed, expected)]
    # A path that does not exist: the system's words for why are dos's there, not the C
    # library's.
    listed.append(Case('a path that does not exist',
                       'tree/missing.slave FIELDS=path,outcome,reason'))
    expected.append((b'path\toutcome\treason\ntree/missing.slave\tunreadable\t'
                     b'Couldn\'t open file: object not found\n', 10))
    commands = [emulated_amiga.Command(case.name, 'pellmor-scan ' + case.line, case.seconds)
                for case in listed]
    breaks = []
    if all(shutil.which(tool) for tool in roads_test.TOOLS):
        roads_test.assemble(args.source_dir,
                            os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                         'break_after.s'),
                            work, os.path.join(drive, 'C', 'BreakAfter'))
        breaks = BREAKS
    else:
        print('the breaks are left out: %s and %s are not installed (Debian\'s '
              'binutils-m68k-linux-gnu)' % roads_test.TOOLS)
    native_break_listing = native(args.pellmor_scan, drive, BREAK_LINE)[0]
    commands += [emulated_amiga.Command(
        name, 'BreakAfter %d C:pellmor-scan tree ALL FIELDS=path,outcome,size' % ticks, 240)
        for name, ticks in breaks]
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
        if outcome.failure is not None:
            failures.append('%s: %s\n%s' % (case.name, outcome.failure, outcome.log))
            failed_cases.add(case.name)
            continue
        if outcome.output != output:
            failures.append('%s: the output differs from the native program\'s\n  Amiga:  %r\n'
                            '  wanted: %r' % (case.name, outcome.output, output))
            failed_cases.add(case.name)
        if outcome.status != status:
            failures.append('%s: return code %d, wanted %d' % (case.name, outcome.status, status))
            failed_cases.add(case.name)
    # Stopped by Ctrl-C: the native listing's start, "***Break", then BreakAfter's lines, the
    # first of them return code 10.
    for (name, _), outcome in zip(breaks, outcomes[len(listed):]):
        if outcome.failure is not None:
            failures.append('%s: %s\n%s' % (name, outcome.failure, outcome.log))
            failed_cases.add(name)
            continue
        listing, broken, tail = outcome.output.partition(b'***Break\n')
        lines = tail.decode('latin-1').splitlines()
        print('%s: %d bytes of the listing, then %s' % (name, len(listing), ', '.join(lines)))
        if (not broken or lines[:1] != ['return code 10'] or
                not native_break_listing.startswith(listing)):
            failures.append('%s: wrote %r, wanted the native listing\'s start, "***Break" and '
                            'return code 10' % (name, outcome.output[-300:]))
            failed_cases.add(name)
    return emulated_amiga.verdict(len(listed) + len(breaks), len(failed_cases), failures,
                                  problems)


if __name__ == '__main__':
    sys.exit(main())

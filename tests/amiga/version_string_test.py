#!/usr/bin/python3
# version_string_test.py - the version string that AmigaDOS's Version command reads in the Amiga
# program's hunk file: the first "$VER:" in the file, of the standard form
# "$VER: pellmor VERSION (DD.MM.YYYY)" and ended by a zero byte, with the project's version and
# the manual page's date.
#
# Usage: version_string_test.py --amiga-program FILE --version VERSION --man-page FILE
# Exits 77, the test's skip status, where the Amiga program is missing.
import argparse
import os
import re
import sys

SKIPPED = 77
STANDARD_FORM = re.compile(
    rb'\$VER: ([^ \0]+) ([0-9]+\.[0-9]+) \(([0-9]{2})\.([0-9]{2})\.([0-9]{4})\)\0')
MAN_PAGE_DATE = re.compile(r'^\.TH PELLMOR 1 ([0-9]{4})-([0-9]{2})-([0-9]{2}) ', re.M)
HUNK_HEADER = b'\0\0\x03\xf3'


def main():
    parser = argparse.ArgumentParser()
    for option in ('--amiga-program', '--version', '--man-page'):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.amiga_program):
        print('SKIPPED: no Amiga program at ' + args.amiga_program)
        return SKIPPED
    with open(args.amiga_program, 'rb') as f:
        program = f.read()
    with open(args.man_page, encoding='utf-8') as f:
        year, month, day = MAN_PAGE_DATE.search(f.read()).groups()
    failures = []
    if not program.startswith(HUNK_HEADER):
        failures.append('the program is no hunk file')
    first = program.find(b'$VER:')
    found = STANDARD_FORM.match(program, first) if first >= 0 else None
    if found is None:
        failures.append('the first "$VER:" is not of the standard form: %r' %
                        program[first:first + 48] if first >= 0 else 'no "$VER:" in the program')
    else:
        wanted = (b'pellmor', args.version.encode(), day.encode(), month.encode(), year.encode())
        if found.groups() != wanted:
            failures.append('the version string gives %r, wanted %r' % (found.groups(), wanted))
    print('%s: %r' % (args.amiga_program, found.group(0) if found else None))
    print('%d passed, %d failed' % (0 if failures else 1, 1 if failures else 0))
    for failure in failures:
        print('FAILED: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

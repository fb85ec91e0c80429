#!/usr/bin/python3
# amiga_manual_test.py - the Amiga archive's manual: made from doc/pellmor.doc.man and the manual
# page's shared parts, it is ISO-8859-1 text of at most 76 columns that holds each shared part;
# and small sources of the test's own show that a wide line, a byte that is no ISO-8859-1 text
# and a part the manual page does not mark are refused.
#
# Usage: amiga_manual_test.py --source-dir DIR --work DIR --version VERSION
# Exits 77, the test's skip status, where groff is missing.
import argparse
import os
import shutil
import subprocess
import sys

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, 'amiga_manual.py')

MAN_PAGE = ('.TH T 1 2026-12-20 Pellmor "User Commands"\n'
            '.SH NAME\n'
            '.\\" The Amiga manual shares this to its end mark: words\n'
            'Words that both manuals say.\n'
            '.\\" End of a part the Amiga manual shares.\n')
HEAD = '.TH T 1 2026-12-20 Pellmor "Amiga"\n.SH NAME\n'

# name, the Amiga manual's source after its head, then a text its refusal holds (None: made).
CASES = [
    ('a shared part in place', '.\\" Shared: words\n', None),
    ('a part the manual page does not mark', '.\\" Shared: other\n', 'no part other'),
    ('a line over 76 columns', '.nf\n' + 'x' * 70 + '\n.fi\n', 'line 2: 77 columns, over 76'),
]
# groff leaves out the controls a source may hold; its output is checked byte by byte all the
# same. name, a formatted text, then the faults found in it.
TEXTS = [
    ('76 columns of Latin-1', b'\xe9' * 76 + b'\n', []),
    ('an escape', b'ok\n\x1b[1m\n', ['line 2: byte 1B is no ISO-8859-1 text']),
    ('an overstrike', b'b\bb\n', ['line 1: byte 08 is no ISO-8859-1 text']),
    ('a C1 control', b'\x9b\n', ['line 1: byte 9B is no ISO-8859-1 text']),
]


def make(work, name, source_text):
    source = os.path.join(work, name + '.man')
    man_page = os.path.join(work, name + '.1')
    output = os.path.join(work, name + '.doc')
    with open(source, 'w', encoding='latin-1') as f:
        f.write(source_text)
    with open(man_page, 'w', encoding='latin-1') as f:
        f.write(MAN_PAGE)
    result = subprocess.run([sys.executable, SCRIPT, source, man_page, output],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    written = open(output, 'rb').read() if os.path.exists(output) else None
    return result.returncode, result.stderr.decode('latin-1'), written


def main():
    parser = argparse.ArgumentParser()
    for option in ('--source-dir', '--work', '--version'):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    if shutil.which('groff') is None:
        print('SKIPPED: groff is not installed (Debian package groff-base)')
        return SKIPPED
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures = []
    for index, (name, body, refusal) in enumerate(CASES):
        status, errors, written = make(args.work, 'case%d' % index, HEAD + body)
        if refusal is None:
            if status != 0 or written is None or b'Words that both manuals say.' not in written:
                failures.append('%s: status %d, wrote %r, %s' % (name, status, written, errors))
        elif status == 0 or refusal not in errors or written is not None:
            failures.append('%s: status %d, said %r, wanted a refusal naming %r' %
                            (name, status, errors, refusal))

    sys.path.insert(0, HERE)
    import amiga_manual
    for name, text, wanted in TEXTS:
        found = amiga_manual.faults(text)
        if found != wanted:
            failures.append('%s: found %r, wanted %r' % (name, found, wanted))

    # The archive's own manual: made, and holding every part it shares with the manual page.
    source = os.path.join(args.source_dir, 'doc', 'pellmor.doc.man')
    man_page = os.path.join(args.source_dir, 'doc', 'pellmor.1')
    output = os.path.join(args.work, 'pellmor.doc')
    result = subprocess.run([sys.executable, SCRIPT, source, man_page, output, args.version],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        failures.append('pellmor.doc: %s' % result.stderr.decode('latin-1'))
    else:
        text = open(output, 'rb').read()
        for wanted in (b'SLAVE/A', b'Please insert volume', b'***Break', b'Kickstart crc',
                       b'Pellmor v' + args.version.encode() + b' '):
            if wanted not in text:
                failures.append('pellmor.doc holds no %r' % wanted)
        for unwanted in (b'@VERSION@', b'standard output', b'PELLMOR'):
            if unwanted in text:
                failures.append('pellmor.doc holds %r' % unwanted)
    print('%d failed' % len(failures))
    for failure in failures:
        print('FAILED: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

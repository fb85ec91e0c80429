#!/usr/bin/python3
# amiga_manual.py - writes pellmor.doc, the manual of the Amiga archive, as ISO-8859-1 text of
# at most 76 columns, which More shows on a 1.2 Workbench.
#
# Its source is doc/pellmor.doc.man, in the manual page's macros. Where the Amiga's manual says
# what the manual page says (the header, the report's fields, the messages, the template), a
# line `.\" Shared: NAME` there takes the part of doc/pellmor.1 that opens with the comment
# "The Amiga manual shares this to its end mark: NAME" and runs to the next "End of a part the
# Amiga manual shares.", so that each field and each reason is written once. groff formats it
# for a Latin-1 terminal 76 columns wide; its page header and footer, which name a Unix manual
# section, are left out. The text is refused where a line is wider, a byte is no ISO-8859-1
# text (a control other than the line feed: groff's overstrikes, an escape), or a part named is
# not in the manual page.
#
# Usage: amiga_manual.py SOURCE MAN_PAGE OUTPUT [VERSION]
# VERSION, where given, replaces @VERSION@ in the source.
import re
import subprocess
import sys

COLUMNS = 76
SHARED = re.compile(r'^\.\\" Shared: (\w+)$')
PART_BEGINS = re.compile(r'^\.\\" The Amiga manual shares this to its end mark: (\w+)$')
PART_ENDS = '.\\" End of a part the Amiga manual shares.'
# Bytes of ISO-8859-1 text: the line feed, the printable ASCII and A0 to FF.
TEXT_BYTES = re.compile(rb'[^\n\x20-\x7e\xa0-\xff]')


def shared_parts(man_page):
    """The parts of the manual page that the Amiga manual may take, by name."""
    parts = {}
    name = None
    for number, line in enumerate(man_page.splitlines(), 1):
        begins = PART_BEGINS.match(line)
        if begins:
            if name is not None:
                raise SystemExit('amiga_manual.py: line %d: part %s opens inside part %s' %
                                 (number, begins.group(1), name))
            name = begins.group(1)
            parts[name] = []
        elif line == PART_ENDS:
            if name is None:
                raise SystemExit('amiga_manual.py: line %d: an end mark with no part open' %
                                 number)
            name = None
        elif name is not None:
            parts[name].append(line)
    if name is not None:
        raise SystemExit('amiga_manual.py: part %s has no end mark' % name)
    return parts


def combined(source, parts):
    """The Amiga manual's source with each shared part in place of the line that names it."""
    lines = []
    for line in source.splitlines():
        shared = SHARED.match(line)
        if shared is None:
            lines.append(line)
        elif shared.group(1) in parts:
            lines += parts[shared.group(1)]
        else:
            raise SystemExit('amiga_manual.py: the manual page has no part %s to share' %
                             shared.group(1))
    return ''.join(line + '\n' for line in lines)


def formatted(roff):
    """The text groff makes of `roff` for a Latin-1 terminal COLUMNS wide, without the page's
    header and footer lines and the blank lines that part them from the text."""
    text = subprocess.run(['groff', '-man', '-Tlatin1', '-P-cbou', '-ww', '-rHY=0',
                           '-rLL=%dn' % COLUMNS, '-rcR=1'],
                          input=roff.encode('latin-1'), stdout=subprocess.PIPE,
                          check=True).stdout
    lines = text.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    lines = lines[1:-1]
    while lines and lines[0] == b'':
        lines.pop(0)
    while lines and lines[-1] == b'':
        lines.pop()
    return b''.join(line + b'\n' for line in lines)


def faults(text):
    """What keeps `text` from being the Amiga's manual, one line each."""
    found = []
    for number, line in enumerate(text.split(b'\n'), 1):
        if len(line) > COLUMNS:
            found.append('line %d: %d columns, over %d' % (number, len(line), COLUMNS))
        bad = TEXT_BYTES.search(line)
        if bad:
            found.append('line %d: byte %02X is no ISO-8859-1 text' % (number, bad.group(0)[0]))
    return found


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit('usage: amiga_manual.py SOURCE MAN_PAGE OUTPUT [VERSION]')
    source_path, man_page_path, output_path = sys.argv[1:4]
    with open(source_path, encoding='latin-1') as f:
        source = f.read()
    if len(sys.argv) == 5:
        source = source.replace('@VERSION@', sys.argv[4])
    with open(man_page_path, encoding='latin-1') as f:
        parts = shared_parts(f.read())
    text = formatted(combined(source, parts))
    problems = faults(text)
    if problems:
        raise SystemExit('amiga_manual.py: %s:\n  %s' % (source_path, '\n  '.join(problems)))
    with open(output_path, 'wb') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())

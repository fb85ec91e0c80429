#!/usr/bin/python3
# icons.py - writes the Workbench icons (.info files) of the Amiga archive: the drawer's, the
# program's and the manual's, drawn for the 4-colour Workbench of 1.x.
#
# Usage: icons.py DIR
# Writes DIR/Pellmor.info (the drawer Pellmor), DIR/Pellmor/pellmor.info and
# DIR/Pellmor/pellmor-scan.info (tools) and DIR/Pellmor/pellmor.doc.info (the manual, a project that More shows); the files themselves
# are not needed. A later program's icon is one more row of ICONS. Every number in an icon is big-endian, as the 68000 reads it.
import os
import struct
import sys

# The icon: a DiskObject, its magic and version, the Gadget Workbench shows it by, its type,
# the default tool, the tool types, its place in the window (none: Workbench chooses), the
# drawer's window (for a drawer), the tool window (none) and the stack size. A pointer is only
# told from 0: where it is not 0, what it points to follows in the file, in this order: the
# drawer's window, the image, the default tool, the tool types.
DISK_OBJECT = struct.Struct('>HH44sBxIIiiIII')
GADGET = struct.Struct('>IhhhhHHHIIIiIHI')
DISK_MAGIC, DISK_VERSION = 0xE310, 1
WB_DRAWER, WB_TOOL, WB_PROJECT = 2, 3, 4
NO_ICON_POSITION = -0x80000000
# Drawn by its image, highlighted by complementing it; answers when the button goes up over it.
GADGET_IMAGE, RELEASE_VERIFY, GADGET_IMMEDIATE, BOOLEAN_GADGET = 0x0004, 0x0001, 0x0002, 0x0001
# A pointer that is there; Workbench reads what it points to from the file, not from it.
PRESENT = 1
# The drawer's window: a NewWindow (its place and size, pens, flags, gadgets, title, screen,
# its least and greatest size, the screen's type) and the place of the drawer's view in it.
NEW_WINDOW = struct.Struct('>hhhhBBIIIIIIIhhHHH')
DRAWER_DATA_TAIL = struct.Struct('>ii')
WORKBENCH_SCREEN = 0x0001
# An image: its place, size and depth, its data, which planes it draws in and what the others
# hold, the next image (none); then each plane's rows, each row padded to whole 16-bit words.
IMAGE = struct.Struct('>hhhhhIBBI')
DEPTH = 2
# The program's stack: the 4,000 bytes it is built to run in.
STACK_SIZE = 4000
# The manual, and the viewer a Workbench from 1.2 on has in its Utilities drawer.
MANUAL = 'pellmor.doc'
MANUAL_TOOL = 'SYS:Utilities/More'

# The pens of a 1.x Workbench: blue (the background), white, black, orange. On 2.0 and later
# pens 1 and 2 are black and white, so an image drawn with white on black stays legible there.
PENS = {'.': 0, 'w': 1, 'k': 2, 'o': 3}

DRAWER_IMAGE = (
    '...kkkkkkkkkkk.......................',
    '..kooooooooooook.....................',
    '.kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..',
    '.kooooooooooooooooooooooooooooooook..',
    '.kowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwok..',
    '.kowkkkkkkkkkkkkkkkkkkkkkkkkkkkkwok..',
    '.kowkwwwwwwwwwwwwwwwwwwwwwwwwwwkwok..',
    '.kowkwkkkkkkkwwwwwwwwwwwwwwwwwwkwok..',
    '.kowkwkwwwwwkwwkkkkkkkkkkkkkkwwkwok..',
    '.kowkwkkkkkkkwwwwwwwwwwwwwwwwwwkwok..',
    '.kowkwwwwwwwwwwkkkkkkkkkkkwwwwwkwok..',
    '.kowkwwwwwwwwwwwwwwwwwwwwwwwwwwkwok..',
    '.kowkkkkkkkkkkkkkkkkkkkkkkkkkkkkwok..',
    '.kowwwwwwwwwwwwwwwwwwwwwwwwwwwwwwok..',
    '.kooooooooooooooooooooooooooooooook..',
    '.kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk..',
)

# A magnifying glass over a slave's chip.
TOOL_IMAGE = (
    '.........kkkkkkk....................',
    '.......kkwwwwwwwkk..................',
    '......kwwwwwwwwwwwk.................',
    '.....kwwwkkkkkkkwwwk................',
    '.....kwwkoooooookwwk................',
    '.....kwwkokkkkokwwwk................',
    '.....kwwkoooooookwwk................',
    '.....kwwkokkkkokwwwk................',
    '.....kwwwkkkkkkkwwwk................',
    '......kwwwwwwwwwwwkok...............',
    '.......kkwwwwwwwkkoooo..............',
    '.........kkkkkkk...oooo.............',
    '....................oooo............',
    '.....................oooo...........',
    '......................ooo...........',
)

# A page of text with its corner turned.
MANUAL_IMAGE = (
    '...kkkkkkkkkkkkkkkkk.......',
    '...kwwwwwwwwwwwwwwwkk......',
    '...kwkkkkkkkkkkkwwwkwk.....',
    '...kwwwwwwwwwwwwwwwkkkk....',
    '...kwkkkkkkkkkkkkkwwwwk....',
    '...kwwwwwwwwwwwwwwwwwwk....',
    '...kwkkkkkkkkkkkkkkkwwk....',
    '...kwwwwwwwwwwwwwwwwwwk....',
    '...kwkkkkkkkkkkkkkwwwwk....',
    '...kwwwwwwwwwwwwwwwwwwk....',
    '...kwkkkkkkkkkkkkkkkwwk....',
    '...kwwwwwwwwwwwwwwwwwwk....',
    '...kwooooooooowwwwwwwwk....',
    '...kwwwwwwwwwwwwwwwwwwk....',
    '...kkkkkkkkkkkkkkkkkkkk....',
)


def planes(rows):
    """The image's planes, plane 0 first: each pixel's pen split into its bits, each row of a
    plane padded with 0 bits to whole 16-bit words, the leftmost pixel in a word's top bit."""
    width = len(rows[0])
    if any(len(row) != width for row in rows):
        raise SystemExit('icons.py: an image whose rows are not all %d pixels wide' % width)
    words = (width + 15) // 16
    data = bytearray()
    for plane in range(DEPTH):
        for row in rows:
            bits = 0
            for x in range(words * 16):
                pen = PENS[row[x]] if x < width else 0
                bits = (bits << 1) | ((pen >> plane) & 1)
            data += bits.to_bytes(words * 2, 'big')
    return width, bytes(data)


def counted(text):
    """A string as an icon holds it: its length with the NUL, then its bytes and the NUL."""
    raw = text.encode('latin-1') + b'\0'
    return struct.pack('>I', len(raw)) + raw


def icon(kind, rows, default_tool='', tool_types=(), drawer_window=None):
    width, image_data = planes(rows)
    height = len(rows)
    gadget = GADGET.pack(0, 0, 0, width, height, GADGET_IMAGE, RELEASE_VERIFY | GADGET_IMMEDIATE,
                         BOOLEAN_GADGET, PRESENT, 0, 0, 0, 0, 0, 0)
    out = bytearray(
        DISK_OBJECT.pack(DISK_MAGIC, DISK_VERSION, gadget, kind, PRESENT if default_tool else 0,
                         PRESENT if tool_types else 0, NO_ICON_POSITION, NO_ICON_POSITION,
                         PRESENT if drawer_window else 0, 0,
                         STACK_SIZE if kind != WB_DRAWER else 0))
    if drawer_window:
        left, top, window_width, window_height = drawer_window
        out += NEW_WINDOW.pack(left, top, window_width, window_height, 0xFF, 0xFF, 0, 0, 0, 0, 0,
                               0, 0, 90, 40, 0xFFFF, 0xFFFF, WORKBENCH_SCREEN)
        out += DRAWER_DATA_TAIL.pack(0, 0)
    out += IMAGE.pack(0, 0, width, height, DEPTH, PRESENT, (1 << DEPTH) - 1, 0, 0)
    out += image_data
    if default_tool:
        out += counted(default_tool)
    if tool_types:
        out += struct.pack('>I', 4 * (len(tool_types) + 1))
        for tool_type in tool_types:
            out += counted(tool_type)
    return bytes(out)


# Each icon: its file, relative to DIR, and what it is.
ICONS = (
    ('Pellmor.info', lambda: icon(WB_DRAWER, DRAWER_IMAGE, drawer_window=(40, 30, 360, 110))),
    ('Pellmor/pellmor.info', lambda: icon(WB_TOOL, TOOL_IMAGE)),
    ('Pellmor/pellmor-scan.info', lambda: icon(WB_TOOL, TOOL_IMAGE)),
    ('Pellmor/%s.info' % MANUAL, lambda: icon(WB_PROJECT, MANUAL_IMAGE, default_tool=MANUAL_TOOL)),
)


def main():
    if len(sys.argv) != 2:
        raise SystemExit('usage: icons.py DIR')
    for name, make in ICONS:
        path = os.path.join(sys.argv[1], name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(make())
    return 0


if __name__ == '__main__':
    sys.exit(main())

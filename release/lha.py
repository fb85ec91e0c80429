#!/usr/bin/python3
# lha.py - writes an LHA archive, the Amiga's own, of files stored as they are (method -lh0-)
# with level-2 headers, the same bytes for the same files and time.
#
# Usage: lha.py --time UNIX_SECONDS ARCHIVE ROOT PATH...
# Each PATH, relative to ROOT, is a folder (an entry of its own) or a file, taken in the order
# given; every entry carries the time given.
import argparse
import os
import struct
import sys

# Level-2 header: its size, the method, the stored and the original size, the time (Unix
# seconds), the attribute, the level, the data's CRC-16, the operating system, then extended
# headers, each a type, its data and the next one's size; all numbers little-endian.
FIXED_HEADER = struct.Struct('<H5sIIIBBHB')
EXT_HEADER_CRC, EXT_FILE_NAME, EXT_DIRECTORY = 0x00, 0x01, 0x02
PATH_SEPARATOR = b'\xFF'
# The Amiga's, so that no other host's attributes are read into the entries.
OS_AMIGA = b'A'[0]
# A folder; a file has none, which leaves every protection bit as the Amiga sets it.
ATTRIBUTE_FOLDER, ATTRIBUTE_FILE = 0x10, 0x00
LEVEL = 2


def crc16(data, crc=0):
    """CRC-16 with the reflected polynomial 0xA001, initial value 0: the one LHA uses."""
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def header(method, data, time, attribute, name, folder):
    """The level-2 header of one entry; `folder` is the path of its folder, '' for none."""
    extensions = [(EXT_HEADER_CRC, b'\0\0')]
    if name:
        extensions.append((EXT_FILE_NAME, name.encode('latin-1')))
    if folder:
        path = PATH_SEPARATOR.join(part.encode('latin-1') for part in folder.split('/'))
        extensions.append((EXT_DIRECTORY, path + PATH_SEPARATOR))
    sizes = [1 + len(body) + 2 for _, body in extensions]
    total = FIXED_HEADER.size + 2 + sum(sizes)
    # A header whose size's low byte is 0 would read as the archive's end: one byte is added.
    padding = b'\0' if total & 0xFF == 0 else b''
    total += len(padding)
    raw = bytearray(FIXED_HEADER.pack(total, method, len(data), len(data), time, attribute, LEVEL,
                                      crc16(data), OS_AMIGA))
    raw += struct.pack('<H', sizes[0])
    for index, (kind, body) in enumerate(extensions):
        following = sizes[index + 1] if index + 1 < len(sizes) else 0
        raw += bytes([kind]) + body + struct.pack('<H', following)
    raw += padding
    # The header's CRC, over the whole header with its own field at 0.
    crc_at = FIXED_HEADER.size + 2 + 1
    raw[crc_at:crc_at + 2] = struct.pack('<H', crc16(raw))
    return bytes(raw)


def archive(root, paths, time):
    out = bytearray()
    for path in paths:
        full = os.path.join(root, path)
        if os.path.isdir(full):
            out += header(b'-lhd-', b'', time, ATTRIBUTE_FOLDER, '', path.strip('/'))
        elif os.path.isfile(full):
            with open(full, 'rb') as f:
                data = f.read()
            folder, name = os.path.split(path)
            out += header(b'-lh0-', data, time, ATTRIBUTE_FILE, name, folder) + data
        else:
            raise SystemExit('lha.py: %s is neither a file nor a folder' % full)
    return bytes(out + b'\0')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--time', type=int, required=True)
    parser.add_argument('archive')
    parser.add_argument('root')
    parser.add_argument('paths', nargs='+')
    args = parser.parse_args()
    with open(args.archive, 'wb') as f:
        f.write(archive(args.root, args.paths, args.time))
    return 0


if __name__ == '__main__':
    sys.exit(main())

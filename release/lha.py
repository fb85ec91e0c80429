#!/usr/bin/python3
# lha.py - writes an LHA archive, the Amiga's own, with level-2 headers (or level 0, 1 or 3 when
# asked): each file compressed with the method -lh5- (LZSS over an 8 KiB window, its matches and
# letters in static Huffman codes), or stored as it is (-lh0-) where -lh5- would not make it
# smaller; the same bytes for the same files and time.
#
# Usage: lha.py --time UNIX_SECONDS [--level N] ARCHIVE ROOT PATH...
# Each PATH, relative to ROOT, is a folder (an entry of its own) or a file, taken in the order
# given; every entry carries the time given.
import argparse
import heapq
import os
import struct
import sys
import time as _time

# Level-2 header: its size, the method, the stored and the original size, the time (Unix
# seconds), the attribute, the level, the data's CRC-16, the operating system, then extended
# headers, each a type, its data and the next one's size; all numbers little-endian.
FIXED_HEADER = struct.Struct('<H5sIIIBBHB')
EXT_HEADER_CRC, EXT_FILE_NAME, EXT_DIRECTORY = 0x00, 0x01, 0x02
PATH_SEPARATOR = b'\xFF'
# The Amiga's, so that no other host's attributes are read into the entries.
OS_AMIGA = b'A'[0]
# With the OS 'A', the attribute byte holds the entry's Amiga protection bits, hspa (set when
# given) and rwed (set when refused): 0 is ----rwed, every file readable, writable, executable
# and deletable, as the Amiga makes a new file. A folder is told by its method, -lhd-.
PROTECTION_RWED = 0x00
LEVEL = 2
# Levels 0 and 1: the header's size (one byte, from the method on) and the sum of those bytes,
# the method, the stored and the original size, the MS-DOS time, the attribute, the level, and
# the name's length; then the name, the data's CRC-16 and, at level 1, the OS and the first
# extended header's size. A name holds its folders, '/' between them, and may hold a comment
# after a zero byte, as the Amiga's archivers keep one.
SMALL_HEADER = struct.Struct('<BB5sIIIBBB')
# Level 3: the word size (4), the method, the stored and the original size, the time (Unix
# seconds), the attribute, the level, the data's CRC-16, the OS, the whole header's size and
# the first extended header's, each of those two in 32 bits.
WIDE_HEADER = struct.Struct('<H5sIIIBBHBII')


def crc16(data, crc=0):
    """CRC-16 with the reflected polynomial 0xA001, initial value 0: the one LHA uses."""
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


# -lh5-: a match is 3 to 256 bytes long and starts 1 to 8,192 bytes back.
WINDOW = 8192
MIN_MATCH, MAX_MATCH = 3, 256
# The letters and match lengths share one code: 0-255 a byte, 256 + n a match of n + 3 bytes.
NC = 256 + MAX_MATCH - MIN_MATCH + 1
# A match's distance less one is sent as its bit length (0-13, in a code of its own) and then
# the bits below its top bit as they are.
NP = 14
# The code lengths of the letters' code are sent in a code of their own, of NT symbols: 0 one
# zero length, 1 three to 18 of them (four bits follow), 2 twenty or more (nine bits follow),
# and 3 + n a length of n + 1.
NT = 19
C_BITS, P_BITS, T_BITS = 9, 4, 5
MAX_CODE_LENGTH = 16
# A block's symbols are counted in 16 bits.
BLOCK_SYMBOLS = 0xFFFF
# How many earlier places with the same three bytes are tried for the longest match: enough
# for small files such as the release's, and a bound that keeps a long run quick.
CHAIN_LIMIT = 512


class BitWriter:
    """Bits written from each byte's top bit down, as -lh5- reads them."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, width, value):
        self.value = (self.value << width) | value
        self.count += width
        while self.count >= 8:
            self.count -= 8
            self.out.append((self.value >> self.count) & 0xFF)
        self.value &= (1 << self.count) - 1

    def finish(self):
        # Seven 0 bits after the last code before the byte is filled: jlha leaves a last code
        # that ends too near the stream's end undecoded (its file comes out short).
        self.put(7, 0)
        if self.count:
            self.out.append((self.value << (8 - self.count)) & 0xFF)
        return bytes(self.out)


def matches(data):
    """The data as LZSS tokens, ('letter', byte) or ('match', length, distance), the longest
    match found at each place (the nearest of equal ones), the earliest places tried first."""
    tokens = []
    heads = {}
    chain = [0] * len(data)
    position = 0

    def remember(at):
        if at + MIN_MATCH <= len(data):
            key = data[at:at + MIN_MATCH]
            chain[at] = heads.get(key, -1)
            heads[key] = at

    while position < len(data):
        best_length, best_distance = 0, 0
        if position + MIN_MATCH <= len(data):
            candidate = heads.get(data[position:position + MIN_MATCH], -1)
            limit = min(MAX_MATCH, len(data) - position)
            tries = CHAIN_LIMIT
            while candidate >= 0 and position - candidate <= WINDOW and tries:
                tries -= 1
                length = MIN_MATCH
                while length < limit and data[candidate + length] == data[position + length]:
                    length += 1
                if length > best_length:
                    best_length, best_distance = length, position - candidate
                    if length == limit:
                        break
                candidate = chain[candidate]
        if best_length >= MIN_MATCH:
            tokens.append(('match', best_length, best_distance))
            for at in range(position, position + best_length):
                remember(at)
            position += best_length
        else:
            tokens.append(('letter', data[position]))
            remember(position)
            position += 1
    return tokens


def code_lengths(frequencies, limit=MAX_CODE_LENGTH):
    """Huffman code lengths for the symbols' frequencies, none longer than `limit`: where the
    tree is too deep, the frequencies are halved (none below one) and the tree made again.
    Ties go to the lower symbol, so that the same frequencies give the same lengths."""
    frequencies = list(frequencies)
    while True:
        heap = [(f, symbol, [symbol]) for symbol, f in enumerate(frequencies) if f]
        lengths = [0] * len(frequencies)
        if len(heap) < 2:
            return lengths
        heapq.heapify(heap)
        while len(heap) > 1:
            f1, key1, symbols1 = heapq.heappop(heap)
            f2, key2, symbols2 = heapq.heappop(heap)
            for symbol in symbols1 + symbols2:
                lengths[symbol] += 1
            heapq.heappush(heap, (f1 + f2, min(key1, key2), symbols1 + symbols2))
        if max(lengths) <= limit:
            return lengths
        frequencies = [(f + 1) // 2 if f else 0 for f in frequencies]


def canonical_codes(lengths):
    """The codes -lh5- gives the lengths: the shorter lengths first, within a length the
    symbols in order, counted up from 0."""
    codes = [0] * len(lengths)
    code = 0
    for length in range(1, MAX_CODE_LENGTH + 1):
        for symbol, symbol_length in enumerate(lengths):
            if symbol_length == length:
                codes[symbol] = code
                code += 1
        code <<= 1
    return codes


def used_count(lengths):
    """How many lengths are sent: up to the last that is not 0."""
    count = len(lengths)
    while count and lengths[count - 1] == 0:
        count -= 1
    return count


def length_runs(c_lengths):
    """The letters' code lengths as symbols of the length code, each with the bits that follow it
    (width, value)."""
    runs = []
    count = used_count(c_lengths)
    i = 0
    while i < count:
        length = c_lengths[i]
        i += 1
        if length:
            runs.append((length + 2, None))
            continue
        zeros = 1
        while i < count and c_lengths[i] == 0:
            i += 1
            zeros += 1
        if zeros <= 2:
            runs += [(0, None)] * zeros
        elif zeros <= 18:
            runs.append((1, (4, zeros - 3)))
        elif zeros == 19:
            runs += [(0, None), (1, (4, 15))]
        else:
            runs.append((2, (C_BITS, zeros - 20)))
    return runs


def put_small_lengths(bits, lengths, width, zeros_after_third):
    """A length code's lengths, or its one symbol where it has only one: lengths below 7 in three
    bits, 7 and above as 7 followed by a one bit for each above 7 and a zero; where
    `zeros_after_third` holds, two bits after the third length count the zero lengths after it
    (up to three)."""
    count = used_count(lengths)
    bits.put(width, count)
    i = 0
    while i < count:
        length = lengths[i]
        i += 1
        if length < 7:
            bits.put(3, length)
        else:
            bits.put(length - 3, (1 << (length - 3)) - 2)
        if zeros_after_third and i == 3:
            zeros = 0
            while zeros < 3 and i < count and lengths[i] == 0:
                i += 1
                zeros += 1
            bits.put(2, zeros)


def put_one_symbol(bits, width, symbol):
    """A code of one symbol, which takes no bits where it is used: a count of 0, the symbol."""
    bits.put(width, 0)
    bits.put(width, symbol)


def only_symbol(lengths, frequencies):
    """The one symbol a code has when it has fewer than two (0 when it has none)."""
    if any(lengths):
        return None
    used = [symbol for symbol, f in enumerate(frequencies) if f]
    return used[0] if used else 0


def put_small_code(bits, lengths, frequencies, width, zeros_after_third):
    """The length code's or the distances' code: its lengths, or its one symbol."""
    only = only_symbol(lengths, frequencies)
    if only is None:
        put_small_lengths(bits, lengths, width, zeros_after_third)
    else:
        put_one_symbol(bits, width, only)


def put_block(bits, tokens):
    """One block: its count of symbols, the three codes' lengths, then its symbols."""
    c_frequencies = [0] * NC
    p_frequencies = [0] * NP
    for token in tokens:
        if token[0] == 'letter':
            c_frequencies[token[1]] += 1
        else:
            c_frequencies[256 + token[1] - MIN_MATCH] += 1
            p_frequencies[(token[2] - 1).bit_length()] += 1
    c_lengths = code_lengths(c_frequencies)
    p_lengths = code_lengths(p_frequencies)
    bits.put(16, len(tokens))

    c_only = only_symbol(c_lengths, c_frequencies)
    if c_only is None:
        runs = length_runs(c_lengths)
        t_frequencies = [0] * NT
        for symbol, _ in runs:
            t_frequencies[symbol] += 1
        t_lengths = code_lengths(t_frequencies)
        put_small_code(bits, t_lengths, t_frequencies, T_BITS, True)
        t_codes = canonical_codes(t_lengths)
        bits.put(C_BITS, used_count(c_lengths))
        for symbol, extra in runs:
            bits.put(t_lengths[symbol], t_codes[symbol])
            if extra:
                bits.put(*extra)
    else:
        put_one_symbol(bits, T_BITS, 0)
        put_one_symbol(bits, C_BITS, c_only)

    put_small_code(bits, p_lengths, p_frequencies, P_BITS, False)

    c_codes = canonical_codes(c_lengths)
    p_codes = canonical_codes(p_lengths)
    for token in tokens:
        if token[0] == 'letter':
            bits.put(c_lengths[token[1]], c_codes[token[1]])
            continue
        symbol = 256 + token[1] - MIN_MATCH
        bits.put(c_lengths[symbol], c_codes[symbol])
        offset = token[2] - 1
        top = offset.bit_length()
        bits.put(p_lengths[top], p_codes[top])
        if top > 1:
            bits.put(top - 1, offset - (1 << (top - 1)))


def compress_lh5(data):
    """The data compressed with the method -lh5-, in blocks of up to 65,535 symbols."""
    tokens = matches(data)
    bits = BitWriter()
    for start in range(0, len(tokens), BLOCK_SYMBOLS):
        put_block(bits, tokens[start:start + BLOCK_SYMBOLS])
    return bits.finish()


def dos_time(time):
    """Unix seconds as an MS-DOS date and time, UTC: the date in the high 16 bits, the seconds
    halved."""
    t = _time.gmtime(time)
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 | t.tm_hour << 11 |
            t.tm_min << 5 | t.tm_sec // 2)


def small_header(method, data, packed_size, time, attribute, name, folder, level):
    """A level-0 or level-1 header; at level 1 the folder goes in an extended header, whose
    size the stored size counts, at level 0 into the name, with the OS after the CRC."""
    folders = [part.encode('latin-1') for part in folder.split('/') if part]
    extensions = b''
    if level == 0:
        field = b''.join(part + b'/' for part in folders) + name.encode('latin-1')
        tail = struct.pack('<H', crc16(data)) + bytes([OS_AMIGA])
    else:
        field = name.encode('latin-1')
        if folders:
            body = PATH_SEPARATOR.join(folders) + PATH_SEPARATOR
            extensions = bytes([EXT_DIRECTORY]) + body + struct.pack('<H', 0)
        tail = struct.pack('<HBH', crc16(data), OS_AMIGA, len(extensions))
    size = SMALL_HEADER.size - 2 + len(field) + len(tail)
    if size > 0xFF:
        raise SystemExit('lha.py: %r is too long for a level-%d header' % (field, level))
    raw = bytearray(SMALL_HEADER.pack(size, 0, method, packed_size + len(extensions), len(data),
                                      dos_time(time), attribute, level, len(field)))
    raw += field + tail
    raw[1] = sum(raw[2:]) & 0xFF
    return bytes(raw + extensions)


def wide_header(method, data, packed_size, time, attribute, extensions):
    """A level-3 header of the extended headers given, as (type, body)."""
    sizes = [1 + len(body) + 4 for _, body in extensions]
    total = WIDE_HEADER.size + sum(sizes)
    raw = bytearray(WIDE_HEADER.pack(4, method, packed_size, len(data), time, attribute, 3,
                                     crc16(data), OS_AMIGA, total, sizes[0]))
    for index, (kind, body) in enumerate(extensions):
        following = sizes[index + 1] if index + 1 < len(sizes) else 0
        raw += bytes([kind]) + body + struct.pack('<I', following)
    crc_at = WIDE_HEADER.size + 1
    raw[crc_at:crc_at + 2] = struct.pack('<H', crc16(raw))
    return bytes(raw)


def header(method, data, packed_size, time, attribute, name, folder, level=LEVEL):
    """The header of one entry of the original `data`, `packed_size` bytes in the archive, at
    the level given; `folder` is the path of its folder, '' for none."""
    if level in (0, 1):
        return small_header(method, data, packed_size, time, attribute, name, folder, level)
    extensions = [(EXT_HEADER_CRC, b'\0\0')]
    if name:
        extensions.append((EXT_FILE_NAME, name.encode('latin-1')))
    if folder:
        path = PATH_SEPARATOR.join(part.encode('latin-1') for part in folder.split('/'))
        extensions.append((EXT_DIRECTORY, path + PATH_SEPARATOR))
    if level == 3:
        return wide_header(method, data, packed_size, time, attribute, extensions)
    sizes = [1 + len(body) + 2 for _, body in extensions]
    total = FIXED_HEADER.size + 2 + sum(sizes)
    # A header whose size's low byte is 0 would read as the archive's end: one byte is added.
    padding = b'\0' if total & 0xFF == 0 else b''
    total += len(padding)
    raw = bytearray(FIXED_HEADER.pack(total, method, packed_size, len(data), time, attribute,
                                      LEVEL, crc16(data), OS_AMIGA))
    raw += struct.pack('<H', sizes[0])
    for index, (kind, body) in enumerate(extensions):
        following = sizes[index + 1] if index + 1 < len(sizes) else 0
        raw += bytes([kind]) + body + struct.pack('<H', following)
    raw += padding
    # The header's CRC, over the whole header with its own field at 0.
    crc_at = FIXED_HEADER.size + 2 + 1
    raw[crc_at:crc_at + 2] = struct.pack('<H', crc16(raw))
    return bytes(raw)


def packed(data, methods):
    """The method and the bytes of a file's entry: the first of `methods` whose bytes are
    fewer than the file's, or the file stored as it is."""
    for method in methods:
        if method == b'-lh5-':
            compressed = compress_lh5(data)
            if len(compressed) < len(data):
                return method, compressed
    return b'-lh0-', data


def archive(root, paths, time, methods=(b'-lh5-',), level=LEVEL):
    out = bytearray()
    for path in paths:
        full = os.path.join(root, path)
        if os.path.isdir(full):
            out += header(b'-lhd-', b'', 0, time, PROTECTION_RWED, '', path.strip('/'), level)
        elif os.path.isfile(full):
            with open(full, 'rb') as f:
                data = f.read()
            folder, name = os.path.split(path)
            method, body = packed(data, methods)
            out += header(method, data, len(body), time, PROTECTION_RWED, name, folder,
                          level) + body
        else:
            raise SystemExit('lha.py: %s is neither a file nor a folder' % full)
    return bytes(out + b'\0')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--time', type=int, required=True)
    parser.add_argument('--level', type=int, choices=(0, 1, 2, 3), default=LEVEL)
    parser.add_argument('archive')
    parser.add_argument('root')
    parser.add_argument('paths', nargs='+')
    args = parser.parse_args()
    with open(args.archive, 'wb') as f:
        f.write(archive(args.root, args.paths, args.time, level=args.level))
    return 0


if __name__ == '__main__':
    sys.exit(main())

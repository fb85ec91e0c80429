#!/usr/bin/python3
# lha_test.py - the archives release/lha.py writes, taken back by lhasa and by jlha: every file
# must come out byte for byte, compressed with -lh5- where that makes it smaller and stored
# (-lh0-) where not, every entry ----rwed for the Amiga, and the same files give the same bytes.
#
# Usage: lha_test.py --work DIR [--amiga-program FILE]
# Exits 77 (skipped) where lhasa or jlha is missing.
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lha  # noqa: E402

TIME = 1767225600  # 2026-01-01 00:00:00 UTC


def text():
    lines = []
    for n in range(400):
        lines.append('Slave %d: the header at 0x%04X asks for %d KB of chip memory.\n' %
                     (n, n * 36, (n * 7) % 512))
    return ''.join(lines).encode('latin-1')


def noise_of(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def far_repeats():
    # A block of noise met again 8,192 bytes on (the farthest match -lh5- reaches) and then
    # 8,193 bytes on (just past it).
    noise = noise_of(8192, 7)
    return noise + noise + b'x' + noise


def skewed():
    # Letters in Fibonacci proportions, which make the deepest Huffman tree: its codes must be
    # held to 16 bits.
    letters, a, b = bytearray(), 1, 1
    for letter in range(26):
        letters += bytes([letter]) * a
        a, b = b, a + b
    random.Random(3).shuffle(letters)
    return bytes(letters[:70000])


# Each input: its name, its bytes, and the method it must be stored with when lha.py chooses.
INPUTS = [
    ('empty', b'', b'-lh0-'),
    ('one_byte', b'\xA5', b'-lh0-'),
    ('run_of_zeros', bytes(100000), b'-lh5-'),
    ('run_of_one_letter', b'a' * 300, b'-lh5-'),
    ('runs_of_letters', b''.join(bytes([c]) * (c % 40 + 1) for c in range(256)) * 3, b'-lh5-'),
    ('every_byte_value', bytes(range(256)), b'-lh0-'),
    ('every_byte_value_repeated', bytes(range(256)) * 40, b'-lh5-'),
    ('text', text(), b'-lh5-'),
    ('noise', noise_of(20000, 1), b'-lh0-'),
    ('far_repeats', far_repeats(), b'-lh5-'),
    ('deep_huffman_tree', skewed(), b'-lh5-'),
    # More symbols than one block counts: the stream goes on in a second block.
    ('two_blocks', bytes(b & 3 for b in noise_of(150000, 5)), b'-lh5-'),
]


def headers(archive):
    """Each entry's method, original size, attribute byte and operating system, read from its
    level-2 header: size at 0, method at 2, original size at 11, attribute at 19, OS at 23."""
    entries, at = [], 0
    while archive[at] != 0:
        size, = struct.unpack_from('<H', archive, at)
        packed, original = struct.unpack_from('<II', archive, at + 7)
        entries.append((archive[at + 2:at + 7], original, archive[at + 19], archive[at + 23]))
        at += size + packed
    return entries


def unpacked(tool, archive, into):
    """The files `tool` unpacks from `archive` into the folder `into`, after its test passes."""
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    commands = {'lhasa': (['lhasa', 't', archive], ['lhasa', 'xq', archive]),
                'jlha': (['jlha', 't', archive], ['jlha', 'xq', archive])}
    for command in commands[tool]:
        result = subprocess.run(command, cwd=into, capture_output=True)
        if result.returncode != 0:
            raise AssertionError('%s failed: %s' % (' '.join(command), result.stderr.decode()))
    files = {}
    for folder, _, names in os.walk(into):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                files[os.path.relpath(path, into)] = f.read()
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--work', required=True)
    parser.add_argument('--amiga-program')
    args = parser.parse_args()
    for tool in ('lhasa', 'jlha'):
        if not shutil.which(tool):
            print('%s not found: skipped (Debian\'s lhasa and jlha-utils bring them)' % tool)
            return 77
    inputs = list(INPUTS)
    if args.amiga_program and os.path.isfile(args.amiga_program):
        with open(args.amiga_program, 'rb') as f:
            inputs.append(('amiga_program', f.read(), b'-lh5-'))
    else:
        print('note: no Amiga program at %s; its round trip is left out' % args.amiga_program)

    shutil.rmtree(args.work, ignore_errors=True)
    root = os.path.join(args.work, 'root')
    os.makedirs(os.path.join(root, 'Drawer'))
    for name, data, _ in inputs:
        with open(os.path.join(root, 'Drawer', name), 'wb') as f:
            f.write(data)
    paths = ['Drawer'] + ['Drawer/' + name for name, _, _ in inputs]
    expected = {os.path.join('Drawer', name): data for name, data, _ in inputs}
    failures = []

    # Every input compressed with -lh5- whatever its size, and as lha.py chooses, with headers
    # of level 2 and of the other levels.
    for label, methods in (('lh5_always', ()), ('chosen', (b'-lh5-',)), ('level0', (b'-lh5-',)),
                           ('level1', (b'-lh5-',)), ('level3', (b'-lh5-',))):
        if label.startswith('level'):
            archive = lha.archive(root, paths, TIME, methods, level=int(label[-1]))
            if archive[20] != int(label[-1]):
                failures.append('%s: its first header is of level %d' % (label, archive[20]))
        elif label == 'lh5_always':
            archive = bytearray()
            for name, data, _ in inputs:
                body = lha.compress_lh5(data)
                archive += lha.header(b'-lh5-', data, len(body), TIME, lha.PROTECTION_RWED, name,
                                      'Drawer') + body
            archive = bytes(archive + b'\0')
        else:
            archive = lha.archive(root, paths, TIME, methods)
        path = os.path.join(args.work, label + '.lha')
        with open(path, 'wb') as f:
            f.write(archive)
        for tool in ('lhasa', 'jlha'):
            try:
                files = unpacked(tool, path, os.path.join(args.work, label + '_' + tool))
            except AssertionError as e:
                failures.append('%s, %s: %s' % (label, tool, e))
                continue
            for name, data in expected.items():
                if files.get(name) != data:
                    failures.append('%s, %s: %s does not come out as it went in' %
                                    (label, tool, name))
            if set(files) != set(expected):
                failures.append('%s, %s: unpacks %s' % (label, tool, sorted(files)))

    # Code lengths for frequencies in Fibonacci proportions, whose plain Huffman tree is 29 deep:
    # held to 16 bits and still a whole code (every string of bits starts one code), as -lh5-'s
    # readers need.
    fibonacci = [1, 1]
    while len(fibonacci) < 30:
        fibonacci.append(fibonacci[-1] + fibonacci[-2])
    for frequencies in (fibonacci, [0] * 100 + fibonacci + [0] * 50, [5, 0, 9]):
        lengths = lha.code_lengths(frequencies)
        used = [n for n, f in zip(lengths, frequencies) if f]
        if max(used) > 16 or sum(2.0 ** -n for n in used) != 1.0 or 0 in used:
            failures.append('code lengths %s for the frequencies %s' % (lengths, frequencies))

    chosen = lha.archive(root, paths, TIME)
    entries = headers(chosen)
    if entries[0][0] != b'-lhd-':
        failures.append('the drawer is stored as %s' % entries[0][0])
    for (name, data, method), (stored, original, attribute, system) in zip(inputs, entries[1:]):
        if stored != method:
            failures.append('%s: stored with %s, not %s' % (name, stored, method))
        if original != len(data):
            failures.append('%s: original size %d, not %d' % (name, original, len(data)))
    for stored, _, attribute, system in entries:
        if attribute != 0 or system != ord('A'):
            failures.append('%s entry: attribute 0x%02X, OS %r: not ----rwed for the Amiga' %
                            (stored, attribute, chr(system)))
    if lha.archive(root, paths, TIME) != chosen:
        failures.append('the same files give other bytes')

    for failure in failures:
        print('FAIL: ' + failure)
    print('%d inputs through lhasa and jlha: %s' % (len(inputs), 'failed' if failures else 'ok'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

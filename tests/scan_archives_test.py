#!/usr/bin/env python3
"""pellmor-scan over LHA archives that other programs wrote: jlha (-lh5-, -lh6-, -lh7-, level-2
headers) and release/lha.py (-lh0- and -lh5-, headers of every level from 0 to 3, the Amiga's OS
byte, ISO-8859-1 names, comments after the name, folders as members), each fixture listed and
tested by lhasa first. Every member's record is held against
the record and pellmor's report of the same bytes unpacked by `lhasa x`; then a table of damaged
and hostile archives, each made by altering a real one's bytes, with the rows each must give.

The programs run through the build's emulator, given as words joined by '|'; jlha, lhasa and
Python run on the build host.
"""

import argparse
import importlib
import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_formats_test as formats  # noqa: E402

check = formats.check
# A member decompresses to at most this many bytes (scan/archive.h).
MEMBER_SIZE_LIMIT = 32 << 20
TIME = 1700000000
# The zeros that the bomb's one member unpacks to.
BOMB_SIZE = 256 << 20
# Runs the command after the file's name, with its standard streams, and writes to that file
# the peak memory of the command, in KiB.
PEAK = ("import resource, subprocess, sys\n"
        "status = subprocess.run(sys.argv[2:]).returncode\n"
        "open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
        "sys.exit(status)\n")


def load_lha_py(path):
    """release/lha.py as a module, from the folder it stands in."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def scan_json(prefix, scan, args, cwd=None):
    done = subprocess.run(prefix + [scan, "--format=json"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, cwd=cwd)
    return done.returncode, json.loads(done.stdout), done.stderr


def lhasa_checks(archive):
    """lhasa, a second reader, lists and tests the fixture; gives the .slave members it lists,
    in its order, as it lists them: a byte beyond ASCII shows as '?'."""
    listed = subprocess.run(["lhasa", "l", archive], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    tested = subprocess.run(["lhasa", "t", archive], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    check(listed.returncode == 0 and tested.returncode == 0,
          "lhasa finds %r damaged: %r %r" % (archive, listed.stdout, tested.stdout))
    return [line.split()[-1] for line in listed.stdout.split(b"\n")
            if line.lower().endswith(b".slave")]


def member_name(name):
    return formats.path_of_json(name)


def as_lhasa_lists(name):
    return bytes(c if 0x20 <= c < 0x7F else ord("?") for c in name)


def compare_members(prefix, a, archive, work):
    """Every member's record, in the archive's order as lhasa lists it, against the record and
    the report of the bytes lhasa unpacks."""
    listed = lhasa_checks(archive)
    status, records, _ = scan_json(prefix, a.scan, [archive])
    check(status == 0, "%r: status %d" % (archive, status))
    unpacked = os.path.join(work, os.path.basename(archive) + ".unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    os.makedirs(unpacked)
    subprocess.run(["lhasa", "xq", os.path.abspath(archive)], cwd=unpacked, check=True)
    got = [member_name(r["member"]) for r in records]
    check([as_lhasa_lists(m) for m in got] == listed and len(got) > 0,
          "%r: members %r, lhasa lists %r" % (archive, got, listed))
    for record in records:
        check(formats.path_of_json(record["path"]) == archive.encode(),
              "%r: path %r" % (archive, record["path"]))
        loose = os.path.join(unpacked.encode(), member_name(record["member"]))
        _, (alone,), _ = scan_json(prefix, a.scan, [loose])
        same = dict(record)
        for field in ("member", "member_method"):
            check(field in same, "%r: no %s" % (archive, field))
            same.pop(field, None)
        same["path"] = alone["path"]
        check(same == alone, "%r %r: record\n%r\nof the unpacked file\n%r"
              % (archive, record["member"], same, alone))
        formats.compare_with_report(alone, a.pellmor, prefix)
    return records


def lha_archive(lha, members, level=2):
    """An archive with headers of the level given of (path, bytes, method) members, None for a
    folder's bytes; the method is -lh0- where none is given, and the bytes are compressed for
    -lh5- and stored as they are for any other."""
    out = bytearray()
    for member in members:
        path, data = member[0], member[1]
        method = member[2] if len(member) > 2 else b"-lh0-"
        folder, name = os.path.split(path)
        if data is None:
            out += lha.header(b"-lhd-", b"", 0, TIME, lha.PROTECTION_RWED, "", path, level)
        else:
            body = lha.compress_lh5(data) if method == b"-lh5-" else data
            out += lha.header(method, data, len(body), TIME, lha.PROTECTION_RWED, name, folder,
                              level) + body
    return bytes(out + b"\0")


# The fixed part of a level-2 header: where the stored and the original size are.
COMPRESSED_AT, ORIGINAL_AT = 7, 11


def crc16_by_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        table.append(crc)

    def crc16(data, crc=0):
        for byte in data:
            crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF]
        return crc
    return crc16


def with_size(lha, raw, at, size):
    """A level-2 header `raw` whose size at `at` says `size`, its own CRC made right again."""
    raw = bytearray(raw)
    raw[at:at + 4] = struct.pack("<I", size)
    crc_at = lha.FIXED_HEADER.size + 2 + 1
    raw[crc_at:crc_at + 2] = b"\0\0"
    raw[crc_at:crc_at + 2] = struct.pack("<H", lha.crc16(raw))
    return bytes(raw)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--scan", "--pellmor", "--make-tree", "--lha-py", "--emulator", "--work"):
        parser.add_argument(option, required=True)
    a = parser.parse_args()
    prefix = [w for w in a.emulator.split("|") if w]
    if not a.scan.endswith(".exe"):
        return run(a, prefix)
    # Under Wine, a Windows program that waits on its input for the whole run keeps Wine's
    # server up: a server that ends with the last program makes each program after it start a
    # new one, and Wine's services, seconds a time.
    keeper = subprocess.Popen(prefix + ["cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        return run(a, prefix)
    finally:
        keeper.stdin.close()
        try:
            keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            keeper.kill()


def run(a, prefix):
    lha = load_lha_py(a.lha_py)
    # The same CRC by a table, so that an archive of 100,000 members is made in a moment.
    fast = crc16_by_table()
    check(fast(b"123456789") == lha.crc16(b"123456789"), "the CRC-16 by a table")
    lha.crc16 = fast
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    tree = os.path.join(a.work, "tree")
    subprocess.run(prefix + [a.make_tree, tree], check=True)
    slave = os.path.join(tree, "Versions")
    with open(os.path.join(slave, "v16.slave"), "rb") as f:
        v16 = f.read()
    with open(os.path.join(slave, "v10.slave"), "rb") as f:
        v10 = f.read()

    # A game as jlha packs it: two slaves in nested folders beside its other files.
    game = os.path.join(a.work, "game")
    os.makedirs(os.path.join(game, "Alien", "Data", "Deep"))
    for path, data in (("Alien/Alien.slave", v16), ("Alien/Data/Deep/Second.SLAVE", v10),
                       ("Alien/readme.txt", b"hello\n" * 300), ("Alien/Data/disk.1", v16 * 40)):
        with open(os.path.join(game, path), "wb") as f:
            f.write(data)
    archives = os.path.join(a.work, "archives")
    os.makedirs(archives)
    for method in "567":
        archive = os.path.join(archives, "Alien-lh%s.lha" % method)
        subprocess.run(["jlha", "c" + "o" + method + "q", os.path.abspath(archive), "Alien"],
                       cwd=game, stdout=subprocess.DEVNULL, check=True)
        records = compare_members(prefix, a, archive, a.work)
        check({r["member_method"] for r in records} == {"-lh%s-" % method},
              "%s: methods %r" % (archive, [r["member_method"] for r in records]))
        check(sorted(member_name(r["member"]) for r in records) ==
              [b"Alien/Alien.slave", b"Alien/Data/Deep/Second.SLAVE"],
              "%s: members %r" % (archive, records))

    # The Amiga's kind: -lh0-, level 2, OS 'A', a folder stored as a member, an ISO-8859-1 name.
    amiga = os.path.join(a.work, "amiga")
    os.makedirs(os.path.join(amiga, "Caf\u00e9"))
    with open(os.path.join(amiga, "Caf\u00e9", "Caf\u00e9.slave"), "wb") as f:
        f.write(v16)
    amiga_archive = os.path.join(archives, "Cafe.LZH")
    subprocess.run([sys.executable, a.lha_py, "--time", str(TIME), amiga_archive, amiga,
                    "Caf\u00e9", "Caf\u00e9/Caf\u00e9.slave"], check=True)
    lhasa_checks(amiga_archive)
    _, records, _ = scan_json(prefix, a.scan, [amiga_archive])
    check(len(records) == 1 and records[0]["outcome"] == "slave" and
          member_name(records[0]["member"]) == b"Caf\xe9/Caf\xe9.slave" and
          isinstance(records[0]["member"], dict) and records[0]["member_method"] == "-lh5-",
          "an Amiga name in ISO-8859-1 is its bytes: %r" % records)
    # An Amiga archiver keeps a file's comment after its name and a zero byte: the name is the
    # member's, the comment no part of it.
    commented = os.path.join(archives, "Commented.lha")
    with open(commented, "wb") as f:
        f.write(lha_archive(lha, [("G", None), ("G/Comment.slave\0Installs the game to HD", v16)]))
    check(lhasa_checks(commented) == [b"G/Comment.slave"], "lhasa reads the commented name")
    _, records, _ = scan_json(prefix, a.scan, [commented])
    check([(member_name(r["member"]), r["outcome"]) for r in records] ==
          [(b"G/Comment.slave", "slave")], "a comment after the name: %r" % records)
    tsv = subprocess.run(prefix + [a.scan, "--format=tsv", "-H", amiga_archive],
                         stdout=subprocess.PIPE).stdout
    check(tsv.split(b"\t")[1] == b"Caf\xe9/Caf\xe9.slave", "tsv writes the name's bytes: %r" % tsv)

    # The Amiga's archives at every header level (0 and 1 with the name's field, its folders and
    # its comment, 2 and 3 with extended headers): two slaves in nested folders, each folder a
    # member of its own, ISO-8859-1 names, a comment after a name, -lh5- and -lh0- members.
    readme = b"Install: drag the drawer to your hard disk.\n" * 100
    for level in range(4):
        archive = os.path.join(archives, "Level%d.lha" % level)
        data = lha_archive(lha, [("Caf\u00e9", None), ("Caf\u00e9/Caf\u00e9.slave", v16, b"-lh5-"),
                                 ("Caf\u00e9/Data", None), ("Caf\u00e9/Data/Deep", None),
                                 ("Caf\u00e9/Data/Deep/Second.SLAVE\0Installs the game to HD", v10),
                                 ("Caf\u00e9/ReadMe", readme, b"-lh5-")], level)
        check(data[20] == level, "Level%d.lha: its first header says level %d" % (level, data[20]))
        with open(archive, "wb") as f:
            f.write(data)
        records = compare_members(prefix, a, archive, a.work)
        check([(member_name(r["member"]), isinstance(r["member"], dict), r["member_method"],
                r["outcome"]) for r in records] ==
              [(b"Caf\xe9/Caf\xe9.slave", True, "-lh5-", "slave"),
               (b"Caf\xe9/Data/Deep/Second.SLAVE", True, "-lh0-", "slave")],
              "level %d: an ISO-8859-1 name is its bytes, the comment no part of it: %r"
              % (level, records))
        # CSV, like TSV, writes a name byte for byte, quoted only where its format asks.
        csv = subprocess.run(prefix + [a.scan, "--format=csv", "-H",
                                       "--fields=member,member_method,outcome", archive],
                             stdout=subprocess.PIPE).stdout
        check(csv == b"Caf\xe9/Caf\xe9.slave,-lh5-,slave\r\n"
                     b"Caf\xe9/Data/Deep/Second.SLAVE,-lh0-,slave\r\n",
              "level %d: csv %r" % (level, csv))

    # The folder of archives, walked: every archive's slaves, in the walk's order.
    status, walked, _ = scan_json(prefix, a.scan, [archives])
    check(status == 0, "the folder of archives: status %d" % status)
    check(len(walked) == 16, "the folder of archives: %d rows" % len(walked))
    status, none, _ = scan_json(prefix, a.scan, ["--no-archives", archives])
    check(none == [] and status == 1, "--no-archives walks past archives: %r" % none)
    status, plain, _ = scan_json(prefix, a.scan, ["--no-archives", amiga_archive])
    check(status == 1 and [(r["outcome"], "member" in r) for r in plain] == [("not-a-slave", False)],
          "--no-archives inspects a named archive as a file: %r" % plain)

    # With --all, a slave under another name is found inside an archive too, and a member that
    # is no slave is not listed.
    other = os.path.join(a.work, "other")
    os.makedirs(os.path.join(other, "G"))
    for name, data in (("G/game.bin", v16), ("G/readme.txt", b"text\n")):
        with open(os.path.join(other, name), "wb") as f:
            f.write(data)
    other_archive = os.path.join(a.work, "other.lha")
    subprocess.run(["jlha", "co5q", os.path.abspath(other_archive), "G"], cwd=other,
                   stdout=subprocess.DEVNULL, check=True)
    for args, want in (([], [(None, "not-a-slave")]), (["--all"], [(b"G/game.bin", "slave")])):
        status, rows, _ = scan_json(prefix, a.scan, args + [other_archive])
        got = [(member_name(r["member"]) if "member" in r else None, r["outcome"]) for r in rows]
        check(got == want, "%s: rows %r" % (args, got))

    # pellmor reports an archive as a file that is no slave, and points to pellmor-scan.
    done = subprocess.run(prefix + [a.pellmor, amiga_archive], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    check(done.returncode == 1 and done.stdout.endswith(b"File is NOT a Quandel Slave!\n\n"),
          "pellmor on an archive: %d %r" % (done.returncode, done.stdout[-80:]))
    check(done.stderr.count(b"\n") == 1 and b"pellmor-scan" in done.stderr,
          "pellmor's line on an archive: %r" % done.stderr)
    done = subprocess.run(prefix + [a.pellmor, os.path.join(slave, "v16.slave")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(done.stderr == b"", "pellmor on a slave says nothing more: %r" % done.stderr)

    hostile(prefix, a, lha, v16, archives)
    for failure in formats.FAILURES:
        print("FAILED: " + failure)
    return 1 if formats.FAILURES else 0


def hostile_archives(lha, v16, work):
    """Damaged and hostile archives, made in the folder `work`: each row's name, its archive's
    bytes and the rows it must give, as (member, outcome, reason) with None for a member that is
    left empty."""
    good = lha_archive(lha, [("G/Good.slave", v16), ("G/Bad.slave", v16)])
    first = lha_archive(lha, [("G/Good.slave", v16)])[:-1]
    second_header = lha.header(b"-lh0-", v16, len(v16), TIME, lha.PROTECTION_RWED, "Bad.slave",
                               "G")
    assert good == first + second_header + v16 + b"\0"
    bad_data_at = len(first) + len(second_header) + 100
    crc = bytearray(good)
    crc[bad_data_at] ^= 0xFF
    big = with_size(lha, second_header, ORIGINAL_AT, 0xFFFFFFFF)
    long_header = with_size(lha, second_header, COMPRESSED_AT, 0x7FFFFFF0)
    readme = lha.header(b"-lh0-", b"text", 4, TIME, lha.PROTECTION_RWED, "readme", "G")
    long_readme = with_size(lha, readme, COMPRESSED_AT, 0x7FFFFFF0)
    empty = [("e%06d.txt" % i, b"") for i in range(100000)]
    bomb = os.path.join(work, "bomb")
    os.makedirs(bomb)
    with open(os.path.join(bomb, "huge.slave"), "wb") as f:
        f.truncate(BOMB_SIZE)
    bomb_archive = os.path.join(work, "bomb.lha")
    subprocess.run(["jlha", "co5q", bomb_archive, "huge.slave"], cwd=bomb,
                   stdout=subprocess.DEVNULL, check=True)
    with open(bomb_archive, "rb") as f:
        bomb_bytes = f.read()
    # The same two members with headers of levels 0 and 3, and where the second header starts.
    small, wide = (lha_archive(lha, [("G/Good.slave", v16), ("G/Bad.slave", v16)], level)
                   for level in (0, 3))
    small_at, wide_at = (len(lha_archive(lha, [("G/Good.slave", v16)], level)) - 1
                         for level in (0, 3))
    bad_sum = bytearray(small)
    bad_sum[small_at + 1] ^= 0xFF
    good_row = ("G/Good.slave", "slave", None)
    read = "Couldn't read archive member: "
    return [
        ("CRC error", bytes(crc), [good_row, ("G/Bad.slave", "unreadable", read + "CRC error")]),
        ("cut in a member's data", good[:bad_data_at],
         [good_row, ("G/Bad.slave", "unreadable", read + "truncated archive")]),
        ("cut in a header", good[:len(first) + 10],
         [good_row, (None, "unreadable", read + "truncated archive")]),
        ("a length past the file", first + long_header + v16 + b"\0",
         [good_row, ("G/Bad.slave", "unreadable", read + "truncated archive")]),
        ("a length past the file, of a member passed over",
         first + long_readme + b"text\0",
         [good_row, ("G/readme", "unreadable", read + "truncated archive")]),
        ("a damaged header", first + b"\x40garbage-that-is-no-header" + b"\0" * 80,
         [good_row, (None, "unreadable", read + "header damaged")]),
        ("a level-0 header whose sum is wrong", bytes(bad_sum),
         [good_row, (None, "unreadable", read + "header damaged")]),
        ("a level-3 header cut short", wide[:wide_at + 30],
         [good_row, (None, "unreadable", read + "truncated archive")]),
        ("levels 0 and 3 whole", small[:-1] + wide,
         [good_row, ("G/Bad.slave", "slave", None), good_row, ("G/Bad.slave", "slave", None)]),
        ("an unknown method", lha_archive(lha, [("G/Good.slave", v16),
                                                ("G/Nine.slave", v16, b"-lh9-")]),
         [good_row, ("G/Nine.slave", "unreadable", read + "unknown method -lh9-")]),
        ("the old -lh2-", lha_archive(lha, [("G/Two.slave", v16, b"-lh2-"),
                                            ("G/Good.slave", v16)]),
         [("G/Two.slave", "unreadable", read + "unknown method -lh2-"), good_row]),
        ("4 GiB claimed from 1 KB", first + big + v16 + b"\0",
         [good_row, ("G/Bad.slave", "unreadable", read + "larger than 32 MiB")]),
        ("a bomb of 256 MiB of zeros", bomb_bytes,
         [("huge.slave", "unreadable", read + "larger than 32 MiB")]),
        ("100,000 empty members", lha_archive(lha, empty + [("G/Good.slave", v16)]), [good_row]),
        ("no archive at all", b"This is a text, not an archive.\n" * 4,
         [(None, "not-a-slave", "not an LHA archive")]),
        ("an empty file", b"", [(None, "not-a-slave", "not an LHA archive")]),
        ("no slave inside", lha_archive(lha, [("G/readme.txt", b"hello")]),
         [(None, "not-a-slave", "holds no slave")]),
        ("names that lead elsewhere",
         lha_archive(lha, [("../../etc/x.slave", v16), ("/abs/x.slave", v16),
                           ("C:\\x.slave", v16), ("DH0:x.slave", v16),
                           ("ctl\x1b[31m.slave", v16)]),
         [(m, "slave", None) for m in (None, None, None, None, None)]),
    ]


def hostile(prefix, a, lha, v16, archives):
    """Each damaged and hostile archive named alone: its rows, its status, its standard error,
    its peak memory, and nothing written."""
    # The program's name as it gives it: under Wine, the host's root is the drive Z:.
    program = a.scan.encode()
    if a.scan.endswith(".exe"):
        program = b"Z:" + program.replace(b"/", b"\\")
    for name, data, want in hostile_archives(lha, v16, a.work):
        archive = os.path.join(a.work, "hostile.lha")
        with open(archive, "wb") as f:
            f.write(data)
        # Run in an empty folder, which must stay so: nothing of an archive is written.
        cwd = os.path.join(a.work, "cwd")
        shutil.rmtree(cwd, ignore_errors=True)
        os.makedirs(cwd)
        # Run by a Python of its own, whose one child it is, so that its peak memory is its own.
        peak_file = os.path.join(a.work, "peak")
        done = subprocess.run([sys.executable, "-c", PEAK, peak_file] + prefix +
                              [a.scan, "--format=json", os.path.abspath(archive)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, cwd=cwd)
        status, err, records = done.returncode, done.stderr, json.loads(done.stdout)
        with open(peak_file) as f:
            peak = int(f.read()) * 1024
        # Far below what the bomb unpacks to, whatever an archive claims; under Wine the peak is
        # Wine's own, which tells nothing of the program's.
        check(a.scan.endswith(".exe") or peak < BOMB_SIZE // 2,
              "%s: peak memory %d bytes" % (name, peak))
        check(os.listdir(cwd) == [], "%s: files written %r" % (name, os.listdir(cwd)))
        got = [(member_name(r["member"]).decode("latin-1") if "member" in r else None,
                r["outcome"], r.get("reason")) for r in records]
        if name == "names that lead elsewhere":
            got = [(None, o, r) for m, o, r in got]
            check(all(m.endswith(b".slave") for m in (member_name(r["member"]) for r in records)),
                  "%s: members %r" % (name, records))
        check(got == want, "%s: rows\n%r\nnot\n%r" % (name, got, want))
        unreadable = any(o == "unreadable" for _, o, _ in want)
        slaves = any(o == "slave" for _, o, _ in want)
        check(status == (2 if unreadable else 0 if slaves else 1),
              "%s: status %d" % (name, status))
        said = [line for line in err.split(b"\n") if line]
        lines = [b"%s: %s%s: %s" % (program, os.path.abspath(archive).encode(),
                                    b": " + m.encode() if m else b"", r.encode())
                 for m, o, r in want if o == "unreadable"]
        check(said == lines, "%s: standard error %r, not %r" % (name, said[:4], lines[:4]))


if __name__ == "__main__":
    sys.exit(main())

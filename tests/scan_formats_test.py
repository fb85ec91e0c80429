#!/usr/bin/env python3
"""pellmor-scan's formats read back by Python's own json and csv modules and a TSV reader, over a
collection that make_scan_tree writes: every field of every record held against the report line
pellmor prints for the same file, the checksums against zlib's and hashlib's of the file's
bytes, every path opened again, the walk's choice and order held
against a walk made here, and a run cut short by its reader ended by SIGPIPE.

The programs run through the build's emulator, given as words joined by '|'.
"""

import argparse
import base64
import csv
import hashlib
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import zlib

FAILURES = []
# The status of the suite's runner when it could not run the program.
RUNNER_FAILED = 125


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(prefix, program, args):
    return subprocess.run(prefix + [program] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)


def expected_walk(top):
    """The .slave files under `top` in the walk's order: names byte by byte, each folder's files
    before its subfolders, no link to a folder followed."""
    found = []

    def walk(folder):
        names = sorted(os.listdir(folder))
        subfolders = []
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                if not os.path.islink(path):
                    subfolders.append(path)
            elif name.lower().endswith(b".slave"):
                found.append(path)
        for sub in subfolders:
            walk(sub)

    walk(top)
    return found


def unescape_tsv(value):
    out = bytearray()
    i = 0
    while i < len(value):
        c = value[i:i + 1]
        if c == b"\\" and i + 1 < len(value):
            out += {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"\\": b"\\"}[value[i + 1:i + 2]]
            i += 2
        else:
            out += c
            i += 1
    return bytes(out)


def path_of_json(value):
    if isinstance(value, dict):
        return base64.b64decode(value["bytes"])
    return value.encode("utf-8")


def flat(field, value):
    """A JSON value as TSV and CSV hold it."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, list):
        if field in ("kickstart_names", "kickstart_releases"):
            return " ".join("'" + v + "'" for v in value)
        if field == "kickstart_crcs":
            return " ".join("$%x" % v for v in value)
        return ("; " if field == "flag_texts" else " ").join(value)
    return value


def latin1(text):
    return text.encode("latin-1")


def report_of(record, table):
    """The report pellmor prints for the slave `record` describes, made again from the record by
    the report's rules; `table` tells how a kickstart name and crc are shown, as a table or alone,
    which a record of one entry does not."""
    out = b""
    if record["quandel_version"] >= 10:
        title, copyright = record["title"], record["copyright"]
        if title is not None:
            out += latin1(title) + b" "
        if copyright is not None:
            out += b"(c) " + latin1(copyright)
        if title is not None or copyright is not None:
            out += b"\n"
        if record["info"] is not None:
            out += latin1(record["info"]) + b"\n\n"
    if record["version_string"] is not None:
        out += latin1(record["version_string"]) + b"\n\n"
    out += b"         Slave name: " + path_of_json(record["path"]) + b"\n"
    out += b"         Slave size: %d bytes\n" % record["size"]
    out += b"    Quandel Version: %d\n" % record["quandel_version"]
    out += b"              Flags: $%x (%d)\n" % (record["flags"], record["flags"])
    for text in record["flag_texts"]:
        out += b"                     " + text.encode() + b"\n"
    out += b"        Base memory: $%x (%d KB)\n" % (record["base_memory"], record["base_memory"] >> 10)
    fake = record["fake_exec"]
    out += b"Fake Exec installed: " + (b"$%x" % fake if fake else b"None") + b"\n"
    out += b"        Game Loader: $%x ($%x bytes from start of file)\n" % (
        record["game_loader"], record["game_loader_offset"])
    subdir = record["subdir"]
    out += b"   Subdir for files: " + (b"'" + latin1(subdir) + b"'" if subdir is not None
                                       else b"None") + b"\n"
    no_cache = record["files_not_cached"]
    out += (b"   Files not cached: '" + latin1(no_cache) + b"'\n" if no_cache is not None
            else b"            Caching: All files\n")
    if "debug_key" in record:
        out += b"          Debug key: " + record["debug_key"].encode() + b"\n"
        out += b"           Exit key: " + record["exit_key"].encode() + b"\n"
    if "expansion_memory" in record:
        memory = record["expansion_memory"]
        out += b"   Expansion memory: "
        if memory == 0:
            out += b"None\n"
        else:
            out += b"$%x (%d KB)" % (memory, memory >> 10)
            out += b" optional\n" if record["expansion_optional"] else b"\n"
    if "kickstart_names" in record:
        names, crcs = record["kickstart_names"], record["kickstart_crcs"]
        out += b"     Kickstart name: "
        if table:
            out += b"".join(b"'" + latin1(n) + b"' " for n in names or [])
        else:
            out += b"'" + latin1(names[0]) + b"'" if names is not None else b"None"
        size = record["kickstart_size"]
        out += b"\n     Kickstart size: $%x" % size + (b" (%d KB)" % (size >> 10) if size else b"")
        out += b"\n      Kickstart crc: "
        out += b"".join(b"$%x " % c for c in crcs) if table else b"$%x" % crcs[0]
        out += b"\n"
    for version in record["kickstart_needed"]:
        out += b"        Information: Slave requires kickstart %s image!\n" % version.encode()
    return out + b"\n"


def compare_with_report(record, pellmor, prefix):
    path = path_of_json(record["path"])
    name = repr(path)
    done = subprocess.run(prefix + [pellmor, path], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    report = done.stdout.split(b"\n\n", 1)[1]  # after the banner
    outcome = record["outcome"]
    check(done.returncode == {"slave": 0, "not-a-slave": 1, "unreadable": 2}[outcome],
          "%s: pellmor's status %d for %s" % (name, done.returncode, outcome))
    if outcome == "unreadable":
        step = record["reason"].split(": ")[0]
        check(report.startswith(step.encode()), "%s: reason %r, report %r"
              % (name, record["reason"], report))
        return
    if outcome == "not-a-slave":
        check(report in (b"", b"File is NOT a Quandel Slave!\n\n"), "%s: %r" % (name, report))
        check(set(record) == {"path", "outcome", "size", "crc32", "sha1"},
              "%s: fields %s" % (name, set(record)))
        return
    if record["cut"]:
        # The report holds what the record cut: each cut list is the start of the report's.
        crcs = [int(c, 16) for c in re.findall(rb"Kickstart crc: ([^\n]*)", report)[0].split(b"$")[1:]]
        check(record["kickstart_crcs"] == crcs[:64] and len(crcs) > 64, name + ": cut crcs")
        check(report.startswith(latin1(record["title"])), name + ": cut title")
        return
    expected = [report_of(record, table) for table in (False, True)]
    check(report in expected, "%s: the report\n%r\nis none of what the record makes\n%r"
          % (name, report, expected))


def check_checksums(record):
    """The record's crc32 and sha1, strings in JSON, are those of the file's bytes; a file that
    could not be read has neither."""
    path = path_of_json(record["path"])
    if record["outcome"] == "unreadable":
        check("crc32" not in record and "sha1" not in record, "%r: checksums of no bytes" % path)
        return
    with open(path, "rb") as f:
        data = f.read()
    check(record.get("crc32") == "%08x" % zlib.crc32(data),
          "%r: crc32 %r, zlib says %08x" % (path, record.get("crc32"), zlib.crc32(data)))
    check(record.get("sha1") == hashlib.sha1(data).hexdigest(),
          "%r: sha1 %r, hashlib says %s" % (path, record.get("sha1"), hashlib.sha1(data).hexdigest()))


def parse_delimited(data, comma):
    if comma:
        text = data.decode("utf-8", "surrogateescape")
        rows = list(csv.reader(io.StringIO(text, newline="")))
        return [[c.encode("utf-8", "surrogateescape") for c in row] for row in rows]
    lines = data.split(b"\n")
    check(lines[-1] == b"", "TSV ends its last line")
    return [[unescape_tsv(v) for v in line.split(b"\t")] for line in lines[:-1]]


def progress_on_a_terminal(runner, prefix, scan, args, columns):
    """Standard error of a run whose standard error is a terminal `columns` wide and whose
    standard output a pipe left unread for its first two seconds, so that the run lasts past the
    progress line's delay; through the suite's runner, whose status says whether it could run."""
    done = subprocess.run(prefix + [runner, "--err-to-terminal", "--columns=%d" % columns,
                                    "--unread-ms=2000", scan] + args,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    if done.returncode == RUNNER_FAILED:
        raise RuntimeError(done.stderr.decode(errors="replace"))
    check(done.returncode == 0, "on a terminal: status %d" % done.returncode)
    return done.stderr


def main():
    parser = argparse.ArgumentParser()
    for option in ("--scan", "--pellmor", "--make-tree", "--emulator", "--work"):
        parser.add_argument(option, required=True)
    # The suite's runner, where the programs can be run on a terminal.
    parser.add_argument("--run-on-terminal", default="")
    a = parser.parse_args()
    prefix = [w for w in a.emulator.split("|") if w]
    # The Windows programs, under the emulator, on a tree of the names Windows takes.
    windows = a.scan.endswith(".exe")
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    top = os.path.join(a.work, "tree").encode()
    subprocess.run(prefix + [a.make_tree, top], check=True)
    # A link to a folder above, which the walk must not follow, and a link to a slave, which it
    # must.
    os.symlink(b"..", os.path.join(top, b"Games", b"loop"))
    os.symlink(b"../Versions/v16.slave", os.path.join(top, b"Games", b"linked.slave"))

    # A slave of version 16 has every field, which JSON without --fields holds in their order.
    fields = json.loads(run(prefix, a.scan, ["--format=jsonl",
                                             os.path.join(top, b"Versions", b"v16.slave")
                                             .decode()]).stdout)
    every_field = ",".join(fields.keys())

    outputs = {}
    for fmt in ("json", "jsonl", "tsv", "csv"):
        # JSON without --fields holds every field a record has, reason too, which no slave has.
        chosen = [] if fmt.startswith("json") else ["--fields=" + every_field]
        done = run(prefix, a.scan, ["--format=" + fmt] + chosen + [top])
        check(done.returncode == 2, "%s: status %d, for the empty slave" % (fmt, done.returncode))
        check(done.stderr.count(b"\n") == 1 and b"empty.slave: Couldn't read file" in done.stderr,
              "%s: one message, for the empty slave: %r" % (fmt, done.stderr))
        outputs[fmt] = done.stdout

    records = json.loads(outputs["json"])
    lines = outputs["json"].split(b"\n")
    check(lines[0] == b"[" and lines[-2] == b"]" and lines[-1] == b""
          and len(lines) == len(records) + 3, "json: one object a line")
    check(all(b in outputs["json"] for b in (b"\\u0085", b"\\u001b")), "json escapes C1 and ESC")
    check(not re.search(rb"[\x00-\x1f\x7f]|\xc2[\x80-\x9f]", outputs["json"].replace(b"\n", b"")),
          "json holds no control")
    jsonl = [json.loads(line) for line in outputs["jsonl"].split(b"\n")[:-1]]
    check(jsonl == records, "jsonl holds the json array's objects")

    expected = expected_walk(top)
    paths = [path_of_json(r["path"]) for r in records]
    check(paths == expected, "the walk's order:\n%r\n%r" % (paths, expected))
    for fmt in ("tsv", "csv"):
        rows = parse_delimited(outputs[fmt], fmt == "csv")
        check(rows[0] == [f.encode() for f in fields], fmt + ": the field names first")
        check(len(rows) == len(records) + 1, fmt + ": one row a record")
        for row, record in zip(rows[1:], records):
            for field, value in zip(fields, row):
                if field == "path":
                    want = path_of_json(record["path"])
                else:
                    want = flat(field, record.get(field)).encode()
                check(value == want, "%s: %s of %r is %r, json says %r"
                      % (fmt, field, path_of_json(record["path"]), value, want))
            check(os.path.exists(row[0]), fmt + ": the path opens: %r" % row[0])

    for record in records:
        check(os.path.exists(path_of_json(record["path"])), "json: the path opens")
        compare_with_report(record, a.pellmor, prefix)
        check_checksums(record)
        if "kickstart_names" in record:
            names, releases = record["kickstart_names"], record["kickstart_releases"]
            check(releases is None if names is None else len(releases) == len(names),
                  "%r: releases %r for names %r" % (record["path"], releases, names))
    # The examples name their images in the loader's form.
    releases = {r for rec in records for r in rec.get("kickstart_releases") or []}
    check(releases - {""} != set(), "no record gives a Kickstart release: %r" % releases)
    by_name = {os.path.basename(p): r for p, r in zip(paths, records)}
    check(by_name[b"table.slave"]["cut"] == ["kickstart_names", "kickstart_crcs", "title"],
          "crafted: cut %r" % by_name[b"table.slave"]["cut"])
    check(len(by_name[b"table.slave"]["title"]) == 4096, "crafted: title cut at 4096")
    if not windows:
        check(isinstance(by_name[b"bytes\xff\xfe.slave"]["path"], dict),
              "a name not UTF-8 as bytes")

    # JSON with --fields holds the fields named that a record has, in that order, each once.
    for chosen in (["title", "path"], ["expansion_memory", "outcome", "title", "outcome"],
                   ["kickstart_crcs"]):
        for fmt in ("json", "jsonl"):
            done = run(prefix, a.scan, ["--format=" + fmt, "--fields=" + ",".join(chosen), top])
            text = done.stdout.decode("utf-8")
            some = (json.loads(text) if fmt == "json"
                    else [json.loads(line) for line in text.split("\n")[:-1]])
            check(len(some) == len(records), "%s --fields=%s: %d records" % (fmt, chosen, len(some)))
            for got, record in zip(some, records):
                named = [f for f in dict.fromkeys(chosen) if f in record]
                check(list(got) == named and all(got[f] == record[f] for f in named),
                      "%s --fields=%s: %r, of %r" % (fmt, chosen, got, record))

    # --sort against a sort made here of the JSON's records: a stable sort by each key from the
    # last to the first, values by Python's order (a text by its code points, as UTF-8 bytes
    # order, a path by its bytes, a list item by item), null below every value and a field the
    # record lacks after every one, whichever way the key goes.
    def sorted_here(rows, keys):
        for key in reversed(keys):
            field, down = key.lstrip("-"), key.startswith("-")

            def value(row):
                v = row[field]
                if field == "path":
                    return (1, path_of_json(v))
                return (0,) if v is None else (1, v)
            present = sorted([r for r in rows if field in r], key=value, reverse=down)
            rows = present + [r for r in rows if field not in r]
        return rows

    sorts = (["title"], ["-size"], ["quandel_version", "-title"], ["kickstart_names", "path"],
             ["-expansion_memory", "path"], ["outcome", "-kickstart_crcs"], ["-path"])
    for keys in sorts:
        want = [path_of_json(r["path"]) for r in sorted_here(records, keys)]
        done = run(prefix, a.scan, ["--format=json", "--sort=" + ",".join(keys), top])
        got = [path_of_json(r["path"]) for r in json.loads(done.stdout)]
        check(got == want, "--sort=%s:\n%r\n%r" % (",".join(keys), got, want))
        # -r turns every key the other way.
        turned = [k[1:] if k.startswith("-") else "-" + k for k in keys]
        want = [path_of_json(r["path"]) for r in sorted_here(records, turned)]
        done = run(prefix, a.scan, ["-f", "tsv", "-Ho", "path", "-r", "-s", ",".join(keys), top])
        got = [unescape_tsv(line) for line in done.stdout.split(b"\n")[:-1]]
        check(got == want, "tsv -r --sort=%s:\n%r\n%r" % (",".join(keys), got, want))

    # --all lists the slave under another name and no other file that is none.
    every = json.loads(run(prefix, a.scan, ["--format=json", "--all", top]).stdout)
    extra = {path_of_json(r["path"]) for r in every} - set(paths)
    check(extra == {os.path.join(top, b"Other", b"Game.bin")}, "--all adds %r" % extra)

    # A reader that stops after one line ends the run by SIGPIPE, as it ends find and grep;
    # Windows has no such signal.
    if not windows:
        many = [os.path.join(top, b"Versions", b"v16.slave")] * 5000
        reader = subprocess.Popen(prefix + [a.scan.encode()] + many, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        reader.stdout.readline()
        reader.stdout.close()
        reader.wait(timeout=60)
        check(reader.returncode == -signal.SIGPIPE, "head -n 1: status %d" % reader.returncode)
        check(reader.stderr.read() == b"", "head -n 1: nothing said")

    # A long walk into a file, watched on a terminal: the progress line stays up while the
    # records go to the file, and is cleared once, at the end.
    if not windows and check(a.run_on_terminal != "", "no runner given for the terminal's cases"):
        many = os.path.join(a.work.encode(), b"many")
        os.makedirs(many)
        for i in range(1500):
            os.symlink(os.path.join(top, b"Versions", b"v16.slave"),
                       os.path.join(many, b"%04d.slave" % i))
        named = [os.path.join(many, b"0000.slave")] * 1500
        for what, args in (("a walk", [many]), ("files named", named)):
            err = progress_on_a_terminal(a.run_on_terminal.encode(), prefix, a.scan.encode(),
                                         [b"--format=json"] + args, 50)
            shown = re.findall(rb"\r[^\r]*?(\d+) files looked at, (\d+) slaves found", err)
            check(len(shown) > 0, "%s: no progress line: %r" % (what, err[:200]))
            # Narrower than the terminal, which would wrap it and keep each line written.
            check(all(len(line) < 50 for line in err.split(b"\r")),
                  "%s: a progress line as wide as the terminal: %r" % (what, err[:200]))
            check(len(re.findall(rb"\r +\r", err)) == 1 and re.search(rb"\r +\r$", err),
                  "%s: the progress line cleared more than once or not at the end: %r"
                  % (what, err[:300]))

    for failure in FAILURES:
        print("FAILED: " + failure)
    checked = len(records)
    print("scan_formats: %d records in 4 formats checked, %d failures" % (checked, len(FAILURES)))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

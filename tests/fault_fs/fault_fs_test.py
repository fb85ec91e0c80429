#!/usr/bin/env python3
"""pellmor-scan over a tree that make_scan_tree writes, seen through fault_fs: with latency alone,
every record and every line on standard error as on the plain tree, byte for byte but for the
mount point's prefix; with each fault, the file or folder that fails said so in the program's own
words, as a real fault of the same kind is said where one can be made here, every other file listed
once as on the plain tree, and the exit status 2. Each case is run with the reads in flight the
machine suits and again with -j 1 and -j 64, and every run gives the same bytes; a slow walk ends
at once on Ctrl-C and when its reader goes away, whatever the reads in flight.

Each run mounts fault_fs in a fresh folder under WORK/mounts and unmounts it on every road out;
--cleanup unmounts whatever a killed run left there. A host without /dev/fuse or fusermount3, or
one that does not let this test mount, skips it with its reason.
"""

import argparse
import base64
import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FAILURES = []

# The program's own words (slave/load.cc, doc/pellmor-scan.1).
READ_EIO = "Couldn't read file: Input/output error"
OPEN_ENOENT = "Couldn't open file: No such file or directory"
FOLDER_FAILED = "Couldn't read folder: "
EIO_TEXT = "Input/output error"
EACCES_TEXT = "Permission denied"
ENOENT_TEXT = "No such file or directory"

# The reads in flight each case is run with beside the default, which must give the same bytes.
JOBS = ["1", "64"]


class Case:
    """A run through fault_fs: its rules, its latency, the files it makes unreadable with their
    reasons, and the folders it makes unreadable."""

    def __init__(self, name, rules, latency=0, files=None, folders=(), folder_cause=EIO_TEXT):
        self.name = name
        self.rules = rules
        self.latency = latency
        self.files = files or {}
        self.folders = folders
        self.folder_cause = folder_cause


CASES = [
    Case("latency_alone", [], latency=1000),
    Case("read_fails", ["fail-read 100 /Versions/v4.slave"],
         files={"Versions/v4.slave": READ_EIO}),
    # A read cut short twice is finished by the reads after it: the file reads as on the disk.
    Case("short_reads", ["short-read 50 /Versions/v8.slave", "short-read 200 /Versions/v8.slave"]),
    # The read is interrupted once, and a reader that asks again gets every byte, as cat does.
    Case("interrupted_read", ["interrupt-read 0 /Versions/v10.slave"]),
    Case("file_vanishes", ["vanish /Games/Glimmerfrost/Glimmerfrost.slave"],
         files={"Games/Glimmerfrost/Glimmerfrost.slave": OPEN_ENOENT}),
    Case("listing_fails_half_way", ["fail-list 1 /NotSlaves"], folders=["NotSlaves"]),
    Case("a_subfolder_fails_half_way", ["fail-list 2 /Hostile"], folders=["Hostile"]),
    # Listed in its folder, gone when the walk comes to it.
    Case("folder_vanishes", ["vanish /Games/Glimmerfrost"], folders=["Games/Glimmerfrost"],
         folder_cause=ENOENT_TEXT),
    Case("every_fault_slowly",
         ["fail-read 0 /Crafted/table.slave", "short-read 7 /Versions/v1.slave",
          "vanish /Versions/v16.slave", "fail-list 0 /Other"],
         latency=1000,
         files={"Crafted/table.slave": READ_EIO, "Versions/v16.slave": OPEN_ENOENT},
         folders=["Other"]),
]


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def skip(reason):
    print("fault_fs not run: " + reason)
    sys.exit(0)


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, **kwargs)


def mount_points_under(folder):
    """The mount points below `folder`, from the kernel's own table."""
    found = []
    folder = os.path.realpath(folder) + "/"
    with open("/proc/self/mounts", "rb") as mounts:
        for line in mounts:
            point = line.split(b" ")[1].decode("unicode_escape")
            if point.startswith(folder):
                found.append(point)
    return found


def unmount(point):
    # A walk that has just ended may still hold the mount for a moment.
    for _ in range(50):
        if run(["fusermount3", "-u", point]).returncode == 0 or not os.path.ismount(point):
            return
        time.sleep(0.1)
    run(["fusermount3", "-u", "-z", point])


@contextlib.contextmanager
def mounted(fault_fs, source, mounts, rules, latency):
    """fault_fs mounted over `source` in a fresh folder under `mounts`, unmounted on leaving."""
    point = tempfile.mkdtemp(prefix="mnt.", dir=mounts)
    rules_file = point + ".rules"
    with open(rules_file, "w") as f:
        f.write("# made by fault_fs_test.py\n" + "".join(r + "\n" for r in rules))
    daemon = subprocess.Popen(
        [fault_fs, "-f", "--latency-us=%d" % latency, "--rules=" + rules_file, source, point],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 10
        while not os.path.ismount(point):
            if daemon.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("fault_fs did not mount: " +
                                   daemon.communicate()[0].decode(errors="replace").strip())
            time.sleep(0.02)
        yield point
    finally:
        # From the kernel's table: a mount whose daemon has died is no mount to os.path.
        if point in mount_points_under(mounts):
            unmount(point)
        try:
            daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        os.rmdir(point)
        os.remove(rules_file)


def path_bytes(value):
    return base64.b64decode(value["bytes"]) if isinstance(value, dict) else value.encode()


def records(output, prefix):
    """The JSON Lines records of `output`, each path as bytes with `prefix` cut off."""
    found = []
    for line in output.splitlines():
        record = json.loads(line)
        path = path_bytes(record["path"])
        check(path.startswith(prefix), "path %r is not under %r" % (path, prefix))
        record["path"] = path[len(prefix):]
        found.append(record)
    return found


def scan(program, top, as_user=(), jobs=()):
    """pellmor-scan's records of `top`, its lines on standard error with `top` cut off, and its
    exit status, with the options `jobs`."""
    result = run(list(as_user) + [program, "--format=jsonl"] + list(jobs) + [top])
    prefix = os.fsencode(top) + b"/"
    lines = sorted(line.replace(b": " + prefix, b": ", 1)
                   for line in result.stderr.splitlines())
    return records(result.stdout, prefix), lines, result.returncode, result


def walk_key(path, folder=False):
    """Where `path` comes in the walk: each folder's files by name, then its folders by name, a
    folder before everything in it."""
    names = path.split(b"/")
    return [(1, n) for n in names[:-1]] + [(1 if folder else 0, names[-1])]


def expected_of(case, plain, program):
    """The records, the lines on standard error and the exit status `case` should give, from the
    plain tree's: a folder made unreadable is a row of its own where its files would be."""
    rows, lines, status, _ = plain
    failed = [f.encode() + b"/" for f in case.folders]
    expected_rows = []
    expected_lines = list(lines)
    for row in rows:
        if any(row["path"].startswith(f) for f in failed):
            continue
        reason = case.files.get(os.fsdecode(row["path"]))
        if reason is None:
            expected_rows.append(row)
            continue
        expected_rows.append({"path": row["path"], "outcome": "unreadable", "reason": reason})
        expected_lines.append(program.encode() + b": " + row["path"] + b": " + reason.encode())
    for f in case.folders:
        expected_lines.append(program.encode() + b": " + f.encode() + b": " +
                              (FOLDER_FAILED + case.folder_cause).encode())
        key = walk_key(f.encode(), folder=True)
        at = next((i for i, row in enumerate(expected_rows) if walk_key(row["path"]) > key),
                  len(expected_rows))
        expected_rows.insert(at, {"path": f.encode(), "outcome": "unreadable",
                                  "reason": FOLDER_FAILED + case.folder_cause})
    faulted = bool(case.files or case.folders)
    return expected_rows, sorted(expected_lines), 2 if faulted else status


def same_rows(case, got, expected):
    """Compares the records in order; a file made unreadable is held to its path, outcome and
    reason, the others to every field."""
    ok = check(len(got) == len(expected), "%s: %d records, expected %d" %
               (case.name, len(got), len(expected)))
    for g, e in zip(got, expected):
        shown = {k: g.get(k) for k in e} if e.get("outcome") == "unreadable" and \
            os.fsdecode(e["path"]) in case.files else g
        if not check(shown == e, "%s: record\n  %r\nexpected\n  %r" % (case.name, g, e)):
            ok = False
            break
    return ok


def run_case(case, args, source, mounts, plain):
    with mounted(args.fault_fs, source, mounts, case.rules, case.latency) as point:
        got = scan(args.scan, point)
        # The same bytes with every number of reads in flight.
        for jobs in JOBS:
            other = scan(args.scan, point, jobs=("-j", jobs))[3]
            for stream in ("stdout", "stderr", "returncode"):
                check(getattr(other, stream) == getattr(got[3], stream),
                      "%s: -j %s: %s\n  %r\nwith the default reads in flight\n  %r" %
                      (case.name, jobs, stream, getattr(other, stream), getattr(got[3], stream)))
    rows, lines, status, result = got
    expected_rows, expected_lines, expected_status = expected_of(case, plain, args.scan)
    ok = same_rows(case, rows, expected_rows)
    ok &= check(lines == expected_lines, "%s: standard error\n  %r\nexpected\n  %r" %
                (case.name, lines, expected_lines))
    ok &= check(status == expected_status, "%s: exit status %d, expected %d" %
                (case.name, status, expected_status))
    if case.latency > 0 and not case.rules:
        # Byte for byte: the whole output, but for the mount point's prefix.
        plain_out = plain[3].stdout.replace(os.fsencode(source), b"@")
        out = result.stdout.replace(os.fsencode(point), b"@")
        # A path that is not UTF-8 is given as base64 of its bytes, prefix and all.
        for a, b in zip(plain_out.splitlines(), out.splitlines()):
            if b'"bytes"' in a:
                continue
            ok &= check(a == b, "%s: line\n  %r\nexpected\n  %r" % (case.name, b, a))
    return ok, got


def real_vanished_file(args, source, scratch, case, got):
    """A file listed but gone by the time it is opened, made real: a link named as the file that
    leads nowhere, which the walk gives as a file and the open finds missing."""
    tree = os.path.join(scratch, "vanished")
    shutil.copytree(source, tree, symlinks=True)
    for f in case.files:
        os.remove(os.path.join(tree, f))
        os.symlink("gone", os.path.join(tree, f))
    real = scan(args.scan, tree)
    check(real[0] == got[0], "%s: records differ from a real file gone before its open" % case.name)
    check(real[1] == got[1], "%s: standard error\n  %r\nwith a real file gone before its open\n  %r"
          % (case.name, got[1], real[1]))
    check(real[2] == got[2], "%s: exit status %d, with a real fault %d" % (case.name, got[2], real[2]))


def real_unreadable_folder(args, source, scratch, case, got):
    """A folder that cannot be read, made real where the test can read as someone other than root:
    the same records and the same line but for the cause."""
    as_user = ()
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            print("%s: no real unreadable folder: root without setpriv" % case.name)
            return
        as_user = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")
    tree = os.path.join(scratch, "unreadable")
    shutil.copytree(source, tree, symlinks=True)
    os.chmod(scratch, 0o755)
    # The build may lie in a folder closed to other users: then the copy is no test of the cause.
    if as_user and (run(list(as_user) + [args.scan, "--format=jsonl", tree]).stdout !=
                    run([args.scan, "--format=jsonl", tree]).stdout):
        print("%s: no real unreadable folder: the copy could not be read as another user"
              % case.name)
        return
    for f in case.folders:
        os.chmod(os.path.join(tree, f), 0)
    try:
        real = scan(args.scan, tree, as_user)
    finally:
        for f in case.folders:
            os.chmod(os.path.join(tree, f), 0o755)
    if real[2] != 2 or not real[0]:
        print("%s: no real unreadable folder: the copy could not be read as another user (%r)"
              % (case.name, real[3].stderr[:200]))
        return
    lines = sorted(line.replace((FOLDER_FAILED + EACCES_TEXT).encode(),
                                (FOLDER_FAILED + EIO_TEXT).encode()) for line in real[1])
    for row in real[0]:
        if row.get("reason") == FOLDER_FAILED + EACCES_TEXT:
            row["reason"] = FOLDER_FAILED + EIO_TEXT
    check(real[0] == got[0], "%s: records differ from a real unreadable folder" % case.name)
    check(lines == got[1], "%s: standard error\n  %r\nwith a real unreadable folder\n  %r"
          % (case.name, got[1], lines))
    check(real[2] == got[2], "%s: exit status %d, with a real fault %d" % (case.name, got[2], real[2]))


def slow_walk_ends_at_once(args, source, mounts):
    """A walk through 10 ms a call: Ctrl-C ends it at once, and a reader gone after the first
    row ends it by SIGPIPE, with every number of reads in flight; nothing hangs."""
    with mounted(args.fault_fs, source, mounts, [], 10000) as point:
        for jobs in [()] + [("-j", j) for j in JOBS]:
            process = subprocess.Popen([args.scan, "--format=jsonl"] + list(jobs) + [point],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            process.stdout.readline()
            process.send_signal(signal.SIGINT)
            sent = time.monotonic()
            try:
                status = process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                status = process.wait()
            check(status == -signal.SIGINT and time.monotonic() - sent < 5,
                  "Ctrl-C %r: status %d after %.1f s" % (jobs, status, time.monotonic() - sent))
            process.stdout.close()
            process = subprocess.Popen([args.scan, "--format=jsonl"] + list(jobs) + [point],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            process.stdout.readline()
            process.stdout.close()
            try:
                status = process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                status = process.wait()
            check(status == -signal.SIGPIPE, "reader gone %r: status %d" % (jobs, status))


def cleanup(work):
    mounts = os.path.join(work, "mounts")
    if os.path.isdir(mounts):
        for point in mount_points_under(mounts):
            print("unmounting " + point + ", left by an earlier run")
            unmount(point)
        shutil.rmtree(mounts, ignore_errors=True)
    for name in os.listdir(work) if os.path.isdir(work) else []:
        if name.startswith("run."):
            shutil.rmtree(os.path.join(work, name), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--cleanup", action="store_true")
    parser.add_argument("--fault-fs")
    parser.add_argument("--scan")
    parser.add_argument("--make-tree")
    args = parser.parse_args()
    if args.cleanup:
        if shutil.which("fusermount3") is not None:
            cleanup(args.work)
        return 0
    # A test ended by its timeout still leaves through the unmounting above.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    if not os.path.exists("/dev/fuse"):
        skip("/dev/fuse is missing")
    if shutil.which("fusermount3") is None:
        skip("fusermount3 is missing")

    os.makedirs(args.work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="run.", dir=args.work)
    mounts = os.path.join(args.work, "mounts")
    os.makedirs(mounts, exist_ok=True)
    try:
        source = os.path.join(scratch, "tree")
        subprocess.run([args.make_tree, source], check=True)
        # Left out so that the plain tree's only faults are files that are no slave (status 1),
        # and a fault made through the mount shows in the status.
        os.remove(os.path.join(source, "NotSlaves", "empty.slave"))
        plain = scan(args.scan, source)
        check(plain[2] == 1, "plain tree: exit status %d, expected 1" % plain[2])
        try:
            with mounted(args.fault_fs, source, mounts, [], 0):
                pass
        except RuntimeError as e:
            skip("mounting is not allowed here: " + str(e))
        for case in CASES:
            before = len(FAILURES)
            _, got = run_case(case, args, source, mounts, plain)
            if case.name == "file_vanishes":
                real_vanished_file(args, source, scratch, case, got)
            if case.name == "listing_fails_half_way":
                real_unreadable_folder(args, source, scratch, case, got)
            print("%s: %s" % (case.name, "failed" if len(FAILURES) > before else "passed"))
        before = len(FAILURES)
        slow_walk_ends_at_once(args, source, mounts)
        print("slow walk ended: %s" % ("failed" if len(FAILURES) > before else "passed"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in FAILURES:
        print("FAILED: " + failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

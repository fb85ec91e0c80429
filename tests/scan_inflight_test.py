#!/usr/bin/env python3
"""pellmor-scan with several reads in flight, held to what -j 1 gives: the same standard output
and standard error, byte for byte, and the same exit status, over the collection make_scan_tree
writes with hostile members added (a FIFO, a link that leads nowhere, a file past the bound of
bytes in flight, a folder of many small slaves), in every format and walk option; a 10,000-deep
tree and the collection with few descriptors to spare; an output that refuses writes and one whose
reader goes away. With release/lha.py (and jlha), the same over a folder of LHA archives
instead, whose slaves the readers decode ahead: many small ones of every header level, the
damaged and hostile ones of the archive test, and archives too large to be read ahead (100,000
.slave members, a slave member past the bytes an archive may hold ahead). Where the program is
not sanitized, its peak memory is held to the bound of bytes in flight.

The Windows program runs under the build's emulator (Wine), given as words joined by '|': there
the process's limit of descriptors bounds nothing the program opens, so the runs with few
descriptors are left out, and a failed output and a reader that goes away are held to -j 1's
status and messages, as no SIGPIPE ends it.
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

FAILURES = []
# The build's emulator, the words that start each program.
EMULATOR = []
MiB = 1 << 20
# The bound of bytes read and not yet inspected (scan/reads_ahead.h), and what a run may take
# beyond it and beyond -j 1's peak: its threads' stacks and the queue of the walk's items.
BYTES_IN_FLIGHT = 64 * MiB
SLACK = 24 * MiB

JOBS = [None, "2", "8", "64"]

# The options over the folder of archives, each run with -j 1 and with each of JOBS.
ARCHIVE_OPTION_SETS = [
    [],
    ["--format=jsonl"],
    ["--all", "--format=json", "--fields=path,member,member_method,outcome,crc32,sha1"],
    ["--sort=-size,path", "--outcome=slave,unreadable"],
    ["--no-archives"],
]

# The walk's options, each run with -j 1 and with each of JOBS.
OPTION_SETS = [
    [],
    ["--format=jsonl"],
    ["--format=json", "--fields=path,size,crc32,sha1"],
    ["--all"],
    ["--all", "--format=csv", "--no-archives"],
    ["--sort=-size,path"],
    ["-r", "--outcome=unreadable"],
    ["-L", "--format=jsonl"],
]


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def with_jobs(jobs, args):
    return ([] if jobs is None else ["-j", jobs]) + args


def run(command, stdout=subprocess.PIPE, limit_files=None):
    """Runs `command`, with at most `limit_files` descriptors where given: its output, its error
    and its status."""
    def limit():
        if limit_files is not None:
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit_files, limit_files))
    process = subprocess.Popen(EMULATOR + command, stdin=subprocess.DEVNULL, stdout=stdout,
                               stderr=subprocess.PIPE, preexec_fn=limit)
    out, err = process.communicate(timeout=600)
    return out, err, process.returncode


def peak_of(command):
    """Runs `command` and gives its peak resident memory in bytes, its output thrown away."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(EMULATOR + command, stdin=subprocess.DEVNULL, stdout=null,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
    check(os.waitstatus_to_exitcode(status) in (0, 1, 2), "%r: status %d" % (command, status))
    return usage.ru_maxrss * 1024


def same_as_one_at_a_time(name, scan, args, limit_files=None, one_limit_files=None):
    """Runs `args` with -j 1, then with each of JOBS, and holds each run to the first."""
    one = run([scan, "-j", "1"] + args, limit_files=one_limit_files)
    for jobs in JOBS:
        got = run([scan] + with_jobs(jobs, args), limit_files=limit_files)
        what = "%s, -j %s, %r" % (name, jobs, args)
        check(got[2] == one[2], "%s: exit status %d, with -j 1 %d" % (what, got[2], one[2]))
        check(got[0] == one[0], "%s: standard output differs from -j 1's:\n%r\n%r" %
              (what, got[0][:300], one[0][:300]))
        check(got[1] == one[1], "%s: standard error differs from -j 1's:\n%r\n%r" %
              (what, got[1][:300], one[1][:300]))
    return one


def make_collection(make_tree, top):
    """The collection, with the hostile members and many small slaves added; gives one of its
    slaves."""
    subprocess.run(EMULATOR + [make_tree, top], check=True)
    with open(os.path.join(top, "Versions", "v10.slave"), "rb") as f:
        slave = f.read()
    hostile = os.path.join(top, "Hostile members")
    os.makedirs(hostile)
    os.mkfifo(os.path.join(hostile, "fifo.slave"))
    os.symlink("nowhere", os.path.join(hostile, "dangling.slave"))
    open(os.path.join(hostile, "empty.slave"), "wb").close()
    # Past the bound of bytes in flight: read alone, between small ones.
    with open(os.path.join(hostile, "large.slave"), "wb") as f:
        f.write(slave)
        f.truncate(BYTES_IN_FLIGHT + MiB)
    many = os.path.join(top, "Many")
    for folder in range(20):
        os.makedirs(os.path.join(many, "f%02d" % folder))
        for i in range(25):
            with open(os.path.join(many, "f%02d" % folder, "s%03d.slave" % i), "wb") as f:
                f.write(slave + bytes([folder, i]))
    return slave


def make_deep(top, depth, slave, every):
    """A chain of `depth` folders below `top`, a slave in every `every`th and at the bottom,
    made through descriptors, as no path reaches the bottom."""
    os.makedirs(top)
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(depth):
            os.mkdir("d", dir_fd=fd)
            below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
            if level % every == 0 or level == depth - 1:
                out = os.open("s.slave", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(out, slave)
                os.close(out)
    finally:
        os.close(fd)


def make_archives(lha_py, top, slave, work, sanitized):
    """The folder of archives: 240 small ones in 8 folders, every header level, -lh5- and -lh0-
    members; the archive test's damaged and hostile ones; one of 20,000 empty .slave members and
    one with a slave member of 2 MiB, more than an archive may hold ahead; an archive that is a
    link leading nowhere, and a FIFO. Gives, in `work`, one of 100,000 empty .slave members for
    the peak memory, where the program is not sanitized."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import scan_archives_test as archives
    lha = archives.load_lha_py(lha_py)
    lha.crc16 = archives.crc16_by_table()
    readme = b"Install: drag the drawer to your hard disk.\n" * 50
    for folder in range(8):
        os.makedirs(os.path.join(top, "Games%d" % folder))
        for i in range(30):
            game = slave + bytes([folder, i])
            members = [("G", None), ("G/Game.slave", game, b"-lh5-"), ("G/ReadMe", readme, b"-lh5-"),
                       ("G/Data/Second.Slave", game[:-1] + b"!")]
            with open(os.path.join(top, "Games%d" % folder, "g%02d.lha" % i), "wb") as f:
                f.write(archives.lha_archive(lha, members, i % 4))
    hostile = os.path.join(top, "Hostile")
    os.makedirs(hostile)
    for number, (name, data, _) in enumerate(archives.hostile_archives(lha, slave, work)):
        with open(os.path.join(hostile, "%02d %s.lha" % (number, name.replace("/", " "))),
                  "wb") as f:
            f.write(data)
    os.symlink("nowhere", os.path.join(hostile, "dangling.lha"))
    os.mkfifo(os.path.join(hostile, "fifo.lha"))
    for path, count in ((os.path.join(top, "Many members.lha"), 20000),
                        (os.path.join(work, "many.lha"), 0 if sanitized else 100000)):
        if count > 0:
            with open(path, "wb") as f:
                f.write(archives.lha_archive(lha, [("m%06d.slave" % i, b"")
                                                   for i in range(count)]))
    with open(os.path.join(top, "Large member.lzh"), "wb") as f:
        f.write(archives.lha_archive(lha, [("Large.slave", slave + bytes(2 * MiB), b"-lh5-"),
                                           ("Small.slave", slave)]))
    return os.path.join(work, "many.lha")


def test_archives(scan, top):
    for args in ARCHIVE_OPTION_SETS:
        same_as_one_at_a_time("archives", scan, args + [top])
    same_as_one_at_a_time("archives, ulimit -n 12", scan, [top], limit_files=12)
    test_outputs_that_fail(scan, top, False)


def test_archive_memory(scan, scratch, many):
    """Archives of 100,000 .slave members each, which the readers give up to the inspection:
    the peak memory stays within the bound of bytes in flight of -j 1's."""
    top = os.path.join(scratch, "many archives")
    os.makedirs(top)
    for i in range(4):
        shutil.copyfile(many, os.path.join(top, "%d.lha" % i))
    one = peak_of([scan, "-j", "1", top])
    for jobs in JOBS:
        peak = peak_of([scan] + with_jobs(jobs, [top]))
        check(peak <= one + BYTES_IN_FLIGHT + SLACK, "archives of 100,000 members, -j %s: peak "
              "%d MiB, with -j 1 %d MiB" % (jobs, peak // MiB, one // MiB))


def test_collection(scan, top):
    for args in OPTION_SETS:
        same_as_one_at_a_time("collection", scan, args + [top])
    # A file and an archive named beside the walk, which are read as they always were.
    same_as_one_at_a_time("named", scan, [top, os.path.join(top, "Versions", "v10.slave"), top])


def test_few_descriptors(scan, top, deep):
    # -j 1 with every descriptor it may want; the others with a few, down to none to spare.
    for limit in (32, 16, 12, 10):
        same_as_one_at_a_time("collection, ulimit -n %d" % limit, scan, [top], limit_files=limit)
    one = same_as_one_at_a_time("10,000-deep tree, ulimit -n 32", scan, ["--fields=path", deep],
                                limit_files=32)
    check(one[2] == 0 and one[0].count(b"\n") == 1 + 10000 // 1000 + 1,
          "10,000-deep tree: status %d, %d lines" % (one[2], one[0].count(b"\n")))


def test_outputs_that_fail(scan, top, windows):
    if os.path.exists("/dev/full"):
        one_err = None
        for jobs in ["1"] + JOBS:
            with open("/dev/full", "wb") as full:
                _, err, status = run([scan] + with_jobs(jobs, [top]), stdout=full)
            # Under the emulator the program names itself by its Windows path.
            name = err.partition(b": ")[0] if windows else os.fsencode(scan)
            one_err = err if one_err is None else one_err
            check(status == 2 and err == name +
                  b": cannot write to standard output: No space left on device\n" and
                  err == one_err, "/dev/full, -j %s: status %d, %r" % (jobs, status, err))
    # The reader goes after the first line: SIGPIPE ends the run at once, as with -j 1; on
    # Windows the first write that fails ends it, with -j 1's status and messages.
    one_status, one_err = None, None
    for jobs in ["1"] + JOBS:
        process = subprocess.Popen(EMULATOR + [scan] +
                                   with_jobs(jobs, ["--fields=path", top, top, top]),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
            check(False, "closed pipe, -j %s: the run did not end" % jobs)
        err = process.stderr.read()
        process.stderr.close()
        one_status, one_err = (status, err) if one_status is None else (one_status, one_err)
        if windows:
            check(status == one_status and err == one_err,
                  "closed pipe, -j %s: status %d, with -j 1 %d, %r" %
                  (jobs, status, one_status, err))
        else:
            check(status == -signal.SIGPIPE, "closed pipe, -j %s: status %d" % (jobs, status))


def test_memory(scan, scratch, slave, windows):
    """Peak memory: many files of 4 MiB stay within the bound of bytes in flight, and a 256 MiB
    slave among small ones peaks at about its own size, as with -j 1. Under the emulator a
    thread that calls the system costs about 1 MiB of its own, so there each run's peak is taken
    beyond that of the same -j over the small slaves alone."""
    four = os.path.join(scratch, "four")
    os.makedirs(four)
    for i in range(120):
        with open(os.path.join(four, "%03d.slave" % i), "wb") as f:
            f.write(slave)
            f.truncate(4 * MiB)
    big = os.path.join(scratch, "big")
    os.makedirs(big)
    for i in range(200):
        with open(os.path.join(big, "%03d.slave" % i), "wb") as f:
            f.write(slave)
    small = os.path.join(scratch, "small")
    shutil.copytree(big, small)
    with open(os.path.join(big, "100a.slave"), "wb") as f:
        f.write(slave)
        f.truncate(256 * MiB)

    def threads_of(jobs):
        return peak_of([scan] + with_jobs(jobs, [small])) if windows else 0

    for name, top, beyond in (("120 files of 4 MiB", four, BYTES_IN_FLIGHT),
                              ("256 MiB among small ones", big, 0)):
        one = peak_of([scan, "-j", "1", top]) - threads_of("1")
        for jobs in JOBS:
            peak = peak_of([scan] + with_jobs(jobs, [top])) - threads_of(jobs)
            check(peak <= one + beyond + SLACK, "%s, -j %s: peak %d MiB, with -j 1 %d MiB" %
                  (name, jobs, peak // MiB, one // MiB))
        print("%s: peak with -j 1 %d MiB" % (name, one // MiB))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scan", required=True)
    parser.add_argument("--make-tree", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--emulator", default="",
                        help="the words that start each program, joined by '|'")
    parser.add_argument("--lha-py", help="release/lha.py: run over the folder of archives alone, "
                        "made with it and jlha, which must be on the path")
    parser.add_argument("--sanitized", action="store_true",
                        help="the program is sanitized: its memory is the sanitizer's")
    args = parser.parse_args()
    EMULATOR.extend(w for w in args.emulator.split("|") if w)
    windows = args.scan.endswith(".exe")
    os.makedirs(args.work, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="run.", dir=args.work)
    try:
        top = os.path.join(scratch, "tree")
        slave = make_collection(args.make_tree, top)
        if args.lha_py:
            archives = os.path.join(scratch, "archives")
            many = make_archives(args.lha_py, archives, slave, scratch, args.sanitized)
            test_archives(args.scan, archives)
            if not args.sanitized:
                test_archive_memory(args.scan, scratch, many)
        else:
            test_collection(args.scan, top)
            if windows:
                print("the runs with few descriptors are left out: on Windows no limit of the "
                      "process bounds them")
            else:
                deep = os.path.join(scratch, "deep")
                make_deep(deep, 10000, slave, 1000)
                test_few_descriptors(args.scan, top, deep)
            test_outputs_that_fail(args.scan, top, windows)
            if not args.sanitized:
                test_memory(args.scan, scratch, slave, windows)
    finally:
        # rm, which walks by descriptors, takes the deep tree that shutil's recursion does not.
        subprocess.run(["rm", "-rf", scratch])
    for failure in FAILURES:
        print("FAILED: " + failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

# emulated_amiga.py - runs a batch of Shell commands on an Amiga 500 emulated by fs-uae, headless
# under xvfb-run, and gives back what each wrote and its return code.
#
# A host folder is the Amiga's boot drive DH0:. Its startup script runs the commands one after
# the other, each one's standard output to a file and its return code ($RC) to another, then
# writes a "done" marker and ends the emulator through the emulator's own exit call. A command
# that crashes the Amiga hangs it: the emulator's log names the exception, or no return code
# comes within the time allowed. That command fails with the log's last lines, the emulator is
# ended, and the machine boots again for the commands left. A command that hung the machine
# without a crash is first run once more on a machine booted again, and fails only when it hangs
# that one too.
import os
import re
import shutil
import signal
import struct
import subprocess
import time
import zlib

# The machine: an Amiga 500 (68000, cycle-exact chipset and CPU) with its 512 KB of chip memory
# and 512 KB of slow memory, plus fast memory for the larger slaves; the environment's
# PELLMOR_AMIGA_MODEL names another of fs-uae's models (A1200, say).
DEFAULT_FAST_MEMORY_KB = 8192
# From the emulator's start to its startup script's first line; the boot takes about 15 s.
BOOT_SECONDS = 180
# What the log says when the 68000 takes an exception that ends in a hung machine: an address
# error (a word or long read at an odd address), an illegal instruction (one the 68000 lacks), or
# the system's own alert.
CRASH_PATTERNS = re.compile(rb'Exception 3|Illegal instruction')
LOG_TAIL_LINES = 40
# From the last command's return code to the emulator's end through its exit call.
EXIT_SECONDS = 30

# Hunk file blocks (the AmigaDOS load file format).
HUNK_HEADER, HUNK_CODE, HUNK_END = 0x3F3, 0x3E9, 0x3F2
# The emulator's trap for its own calls and the number of its call that ends the emulation; the
# call takes its arguments on the stack.
EMULATOR_TRAP = 0xF0FF60
EMULATOR_EXIT = 13


def hunk_program(code):
    """A load file of one code hunk holding the 68000 machine code `code`."""
    code = code + bytes(-len(code) % 4)
    longs = len(code) // 4
    return (struct.pack('>6L', HUNK_HEADER, 0, 1, 0, 0, longs) +
            struct.pack('>2L', HUNK_CODE, longs) + code + struct.pack('>L', HUNK_END))


# pea EMULATOR_EXIT.w; jsr EMULATOR_TRAP; addq.l #4,sp; moveq #0,d0; rts
EXIT_PROGRAM = hunk_program(struct.pack('>HH', 0x4878, EMULATOR_EXIT) +
                            struct.pack('>HL', 0x4EB9, EMULATOR_TRAP) +
                            bytes.fromhex('588F70004E75'))
EXIT_PROGRAM_NAME = 'EmulatorExit'

# Writes a form feed, on which the console clears its window, straight to the command's output
# with dos's Write, bypassing the Shell's buffer (exec's OpenLibrary and CloseLibrary, dos's
# Output and Write, by their library vector offsets).
#   move.l 4.w,a6; lea dosname(pc),a1; moveq #0,d0; jsr -552(a6); tst.l d0; beq.s nolib
#   move.l d0,a6; jsr -60(a6); move.l d0,d1; lea form_feed(pc),a0; move.l a0,d2; moveq #1,d3
#   jsr -48(a6); move.l a6,a1; move.l 4.w,a6; jsr -414(a6); nolib: moveq #0,d0; rts
#   dosname: "dos.library\0"; form_feed: 0x0C
CLEAR_CONSOLE_PROGRAM = hunk_program(bytes.fromhex(
    '2c78000443fa002e70004eaefdd84a80671e2c404eaeffc4220041fa002424087601'
    '4eaeffd0224e2c7800044eaefe6270004e75646f732e6c69627261727900' '0c'))
CLEAR_CONSOLE_PROGRAM_NAME = 'ClearConsole'


class Command:
    """One Shell command line of a batch; `seconds` is how long it may take."""

    def __init__(self, name, line, seconds=60):
        self.name = name
        self.line = line
        self.seconds = seconds


class Outcome:
    """What one command gave: its output and return code, or `failure` with the log's end."""

    def __init__(self, output=None, status=None, failure=None, log='', written=None):
        self.output = output
        self.status = status
        self.failure = failure
        self.log = log
        self.written = written  # when its return code was written, in host seconds


def tools_missing():
    """The reason the emulator cannot run here, or None."""
    for tool in ('fs-uae', 'xvfb-run', 'xauth'):
        if shutil.which(tool) is None:
            return tool + ' is not installed (Debian packages fs-uae, xvfb and xauth)'
    return None


def kickstart_file(given):
    """The Kickstart ROM file to boot: `given`, or else the environment's
    PELLMOR_AMIGA_KICKSTART; empty for the emulator's own free ROM."""
    return given or os.environ.get('PELLMOR_AMIGA_KICKSTART', '')


def program_missing(amiga_program, kickstart):
    """The reason the Amiga program cannot be run on the emulator here, or None."""
    missing = tools_missing()
    if missing is None and not os.path.isfile(amiga_program):
        missing = 'no Amiga program at %s (Debian\'s g++-m68k-linux-gnu builds it)' % amiga_program
    if missing is None and kickstart and not os.path.isfile(kickstart):
        missing = 'no Kickstart ROM file at ' + kickstart
    return missing


def verdict(cases, failed, failures, problems):
    """Prints how many of the `cases` passed, `failed` of them not, then each failure and each
    problem of the emulator; gives the test's exit status."""
    print('%d passed, %d failed' % (cases - failed, failed))
    for failure in failures + problems:
        print('FAILED: ' + failure)
    return 1 if failures or problems else 0


def _config(drive, base, kickstart, fast_memory_kb):
    lines = [
        '[fs-uae]',
        'amiga_model = ' + os.environ.get('PELLMOR_AMIGA_MODEL', 'A500'),
        'accuracy = 1',
        'hard_drive_0 = ' + drive,
        'fast_memory = %d' % fast_memory_kb,
        'base_dir = ' + base,
        'log_flush = 1',
        'floppy_drive_volume = 0',
        'uae_sound_output = none',
        # The hard drive's dos packets are served in the emulation thread itself: served by the
        # emulator's own file system thread, as by default, a packet is now and then left
        # unanswered on a loaded host and the command waiting on it hangs.
        'deterministic = 1',
    ]
    if kickstart:
        lines.append('kickstart_file = ' + kickstart)
    return '\n'.join(lines) + '\n'


def _startup_script(commands, first):
    # FailAt high enough that no command's return code stops the script. The first Echo tells
    # that the system is up (its own start probes the processor with instructions the 68000
    # lacks, which the log shows too) and sets $RC, which has no value before a command ran.
    lines = ['FailAt 1000', 'Echo "" >DH0:out/booted']
    for index, command in enumerate(commands[first:], first):
        lines.append('CD DH0:')
        lines.append('%s >DH0:out/%d.out' % (command.line, index))
        lines.append('Echo "$RC" >DH0:out/%d.rc' % index)
    lines.append('Echo "done" >DH0:out/done')
    lines.append('C:' + EXIT_PROGRAM_NAME)
    return ''.join(line + '\n' for line in lines)


def _log_tail(log):
    text = log.decode('latin-1', 'replace')
    lines = [line for line in text.splitlines() if 'AUDIO' not in line and 'openal' not in line]
    return '\n'.join(lines[-LOG_TAIL_LINES:])


def _end(process):
    """Ends the emulator and the X server that xvfb-run started, by their process group."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    # Whatever of the group is left (the X server, an emulator still shutting down) is killed,
    # and waited for until it is gone.
    deadline = time.monotonic() + 10
    while _running_in_group(process.pid) and time.monotonic() < deadline:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        time.sleep(0.1)


def _running_in_group(group):
    """True while a process of the process group `group` runs; one that has ended but not been
    waited for by its new parent does not count."""
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] != 'Z' and int(fields[2]) == group:
            return True
    return False


def _boot(work, commands, first, kickstart, fast_memory_kb, outcomes, problems, progress,
          hung_once):
    """Boots once and runs commands[first:], filling `outcomes`; returns the index of the first
    command that is still to run, or len(commands). `hung_once` holds the commands that have
    hung a machine once."""
    drive = os.path.join(work, 'drive')
    out = os.path.join(drive, 'out')
    base = os.path.join(work, 'fs-uae')
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(out)
    os.makedirs(base)
    os.makedirs(os.path.join(drive, 'S'), exist_ok=True)
    with open(os.path.join(drive, 'S', 'Startup-Sequence'), 'w', encoding='latin-1') as script:
        script.write(_startup_script(commands, first))
    config = os.path.join(work, 'pellmor-test.fs-uae')
    with open(config, 'w') as f:
        f.write(_config(drive, base, kickstart, fast_memory_kb))
    log_path = os.path.join(base, 'Cache', 'Logs', 'fs-uae.log.txt')
    with open(os.path.join(work, 'emulator-%d.out' % first), 'wb') as console:
        # The emulator dies with xvfb-run, which the runner ends, or which dies with a runner
        # that was killed outright.
        process = subprocess.Popen(['xvfb-run', '-a', 'setpriv', '--pdeathsig', 'KILL', 'fs-uae',
                                    config], stdin=subprocess.DEVNULL,
                                   stdout=console, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    index = first
    booted = None  # the log's length when the startup script began
    deadline = time.monotonic() + BOOT_SECONDS
    try:
        while index < len(commands):
            rc_path = os.path.join(out, '%d.rc' % index)
            status_text = b''
            if os.path.exists(rc_path):
                # The Shell has closed the output file before it runs the next line; the return
                # code's own file may still be empty.
                with open(rc_path, 'rb') as f:
                    status_text = f.read().strip()
            if status_text:
                output_path = os.path.join(out, '%d.out' % index)
                output = open(output_path, 'rb').read() if os.path.exists(output_path) else b''
                outcomes[index] = Outcome(output=output, status=int(status_text),
                                          written=os.stat(rc_path).st_mtime)
                progress(commands[index], outcomes[index])
                index += 1
                if index < len(commands):
                    deadline = time.monotonic() + commands[index].seconds
                continue
            if booted is None and os.path.exists(os.path.join(out, 'booted')):
                booted = os.path.getsize(log_path) if os.path.exists(log_path) else 0
                deadline = time.monotonic() + commands[index].seconds
            log = b''
            if os.path.exists(log_path):
                with open(log_path, 'rb') as f:
                    f.seek(booted or 0)
                    log = f.read()
            crashed = CRASH_PATTERNS.search(log) if booted is not None else None
            ended = process.poll() is not None
            if crashed or ended or time.monotonic() > deadline:
                if crashed:
                    what = 'crashed the Amiga (the log says "%s")' % crashed.group(0).decode()
                elif ended:
                    what = 'the emulator ended before the command finished'
                elif booted is None:
                    what = 'the Amiga did not start its startup script within %d s' % BOOT_SECONDS
                else:
                    what = 'no return code within %d s' % commands[index].seconds
                    # A command that hangs a machine which has not crashed is given a second,
                    # freshly booted one: the emulator itself now and then stops serving the
                    # hard drive. It fails only when it hangs that one too.
                    if index not in hung_once:
                        hung_once.add(index)
                        print('%s: %s; run again on a machine booted again' %
                              (commands[index].name, what), flush=True)
                        return index
                # A machine that never reached the script fails every command left: booting
                # again would not change that.
                last = index + 1 if booted is not None else len(commands)
                for failed in range(index, last):
                    outcomes[failed] = Outcome(failure=what, log=_log_tail(log))
                    progress(commands[failed], outcomes[failed])
                return last
            time.sleep(0.1)
        # Every command ran: the marker follows, then the emulator's exit call.
        deadline = time.monotonic() + EXIT_SECONDS
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if not os.path.exists(os.path.join(out, 'done')):
            problems.append('the startup script did not write its "done" marker')
        if process.poll() is None:
            problems.append('the emulator did not end through its exit call within %d s' %
                            EXIT_SECONDS)
        return index
    finally:
        _end(process)


# The X server's screen for the console's pictures, kept in a file of the X window dump format.
CONSOLE_SCREEN = '1024x768x24'
# From the console command's end to the picture: the Shell's prompt is drawn meanwhile.
SETTLE_SECONDS = 3
# The most the screen may take after that to stop changing.
REST_SECONDS = 30


def _screen_pixels(dump):
    """The pixels of an X window dump, without its header and colour map."""
    header_size, = struct.unpack_from('>L', dump)
    colours, = struct.unpack_from('>L', dump, 19 * 4)
    return dump[header_size + 12 * colours:]


def write_png(pixels, path):
    """Writes the pixels console_picture gave (blue, green, red and one unused byte each) as a
    PNG picture, for a person to look at."""
    width, height = (int(n) for n in CONSOLE_SCREEN.split('x')[:2])
    rows = bytearray()
    for y in range(height):
        line = pixels[4 * width * y:4 * width * (y + 1)]
        rows.append(0)
        for x in range(width):
            rows += bytes((line[4 * x + 2], line[4 * x + 1], line[4 * x]))

    def chunk(kind, data):
        return (struct.pack('>L', len(data)) + kind + data +
                struct.pack('>L', zlib.crc32(kind + data)))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' +
                chunk(b'IHDR', struct.pack('>LLBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b''))


def console_picture(work, line, kickstart=None, fast_memory_kb=DEFAULT_FAST_MEMORY_KB):
    """Boots, runs the Shell command `line` with its output on the Shell's console window, and
    gives the screen's pixels once it has ended (None with the reason when it did not)."""
    drive = os.path.join(work, 'drive')
    out = os.path.join(drive, 'out')
    base = os.path.join(work, 'fs-uae')
    screen = os.path.join(work, 'screen')
    for folder in (out, base, screen):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    os.makedirs(os.path.join(drive, 'S'), exist_ok=True)
    os.makedirs(os.path.join(drive, 'C'), exist_ok=True)
    with open(os.path.join(drive, 'C', CLEAR_CONSOLE_PROGRAM_NAME), 'wb') as f:
        f.write(CLEAR_CONSOLE_PROGRAM)
    # The ROM's boot banner waits in the Shell's output buffer until something flushes it, at a
    # moment that varies from boot to boot: Echo flushes it, and the window is cleared before
    # the command, so that the picture holds the command's output and the prompt alone.
    with open(os.path.join(drive, 'S', 'Startup-Sequence'), 'w', encoding='latin-1') as script:
        script.write('FailAt 1000\nCD DH0:\nEcho ""\nC:%s\n%s\nEcho "" >DH0:out/shown\n' %
                     (CLEAR_CONSOLE_PROGRAM_NAME, line))
    _end_emulator_when_stopped()
    config = os.path.join(work, 'pellmor-console.fs-uae')
    with open(config, 'w') as f:
        f.write(_config(drive, base, kickstart, fast_memory_kb))
    with open(os.path.join(work, 'emulator-console.out'), 'wb') as console:
        process = subprocess.Popen(
            ['xvfb-run', '-a', '-s', '-screen 0 %s -fbdir %s' % (CONSOLE_SCREEN, screen),
             'setpriv', '--pdeathsig', 'KILL', 'fs-uae', config], stdin=subprocess.DEVNULL,
            stdout=console, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        deadline = time.monotonic() + BOOT_SECONDS + 60
        while not os.path.exists(os.path.join(out, 'shown')):
            if process.poll() is not None or time.monotonic() > deadline:
                return None, 'the console command did not end'
            time.sleep(0.1)
        time.sleep(SETTLE_SECONDS)
        # The picture is taken once the screen has stopped changing, which a busy host may
        # delay: the emulator draws the prompt, then shows its frame.
        deadline = time.monotonic() + REST_SECONDS
        pixels = None
        while time.monotonic() < deadline:
            with open(os.path.join(screen, 'Xvfb_screen0'), 'rb') as f:
                latest = _screen_pixels(f.read())
            if latest == pixels:
                return pixels, None
            pixels = latest
            time.sleep(1)
        return None, 'the console did not come to rest within %d s' % REST_SECONDS
    finally:
        _end(process)


def _stopped(signal_number, frame):
    raise SystemExit(128 + signal_number)


def _end_emulator_when_stopped():
    # A runner that is told to stop (a test's time limit, say) ends its emulator first.
    for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop, _stopped)


def run_batch(work, commands, kickstart=None, fast_memory_kb=DEFAULT_FAST_MEMORY_KB,
              progress=lambda command, outcome: None):
    """Runs every command in order on the emulated Amiga whose boot drive is WORK/drive (its files
    are the caller's; C/ holds the commands). Returns one Outcome per command, and the problems
    of the emulator itself (a batch that did not end it). Boots once, and again after each
    command that hung the machine; one that hung it without a crash is run once more first."""
    os.makedirs(os.path.join(work, 'drive', 'C'), exist_ok=True)
    with open(os.path.join(work, 'drive', 'C', EXIT_PROGRAM_NAME), 'wb') as f:
        f.write(EXIT_PROGRAM)
    _end_emulator_when_stopped()
    outcomes = [None] * len(commands)
    problems = []
    first = 0
    hung_once = set()
    while first < len(commands):
        first = _boot(work, commands, first, kickstart, fast_memory_kb, outcomes, problems,
                      progress, hung_once)
    return outcomes, problems

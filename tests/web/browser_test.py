#!/usr/bin/python3
# browser_test.py - the web page in a real headless Chromium: every report's text against the
# native program's on a UTF-8 terminal, the table's values and the exports pellmor-scan's over
# the same files, folders chosen and dropped, workers that fail, Clear, nothing run from a file,
# nothing logged, nothing sent; LHA archives that jlha and release/lha.py write, their members'
# rows and reports against pellmor-scan's and pellmor's over the bytes `lhasa x` unpacks; the
# page's size; the keyboard, axe-core, a phone's width; and screenshots.
#
# Usage: browser_test.py --page PAGE --pellmor PROGRAM --pellmor-scan PROGRAM --make-slaves TOOL
#                        --run-on-terminal TOOL --examples DIR --work DIR --homepage URL
#                        --axe-core AXE_MIN_JS --lha-py RELEASE_LHA_PY
# Exits 77, the test's skip status, naming what is missing where the page cannot be run.
import argparse
import base64
import glob
import hashlib
import importlib
import json
import os
import shutil
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

SKIPPED = 77
# The axe-core the test runs and where .ci/run installs it.
AXE_VERSION = '4.10.2'
AXE_PREFIX = '/opt/axe-core'
REPORT_LIMIT = 1 << 20
RUNNER_FAILED = 125
OUTCOMES = {0: 'slave', 1: 'not-a-slave', 2: 'unreadable'}
EXIT_LABEL = '           Exit key: '
DEBUG_LABEL = '          Debug key: '
# The table's columns, as pellmor-scan names its default fields.
COLUMNS = ['path', 'member', 'outcome', 'exit_key', 'title', 'version_string', 'quandel_version',
           'kickstart_names']
OUTCOME_CELL = COLUMNS.index('outcome')
MARKS = {'slave': '\u2714 Slave', 'not-a-slave': '\u2716 Not a slave',
         'unreadable': '! Could not be read'}
MiB = 1 << 20
# What the page promises to weigh, in bytes, the program and lhasa inside.
PAGE_BUDGET = 150 * 1000
# The archives' members are dated at this time.
ARCHIVE_TIME = 1700000000

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAILED: ' + what, flush=True)


def native(args, path, limit=None):
    """What `pellmor NAME` shows on a raw pseudo-terminal under LANG=C.UTF-8, run in the file's
    folder with its bare name, and its exit status; with `limit`, only that many bytes are read
    and the program is stopped."""
    environment = dict(os.environ, LANG='C.UTF-8')
    for name in ('LC_ALL', 'LC_CTYPE'):
        environment.pop(name, None)
    command = [args.run_on_terminal, '--to-terminal', '--limit=%d' % (limit or 0), args.pellmor,
               os.path.basename(path)]
    result = subprocess.run(command, cwd=os.path.dirname(path), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    if result.returncode == RUNNER_FAILED or result.stderr:
        raise RuntimeError(result.stderr.decode(errors='replace'))
    return result.stdout, result.returncode


def control_free(text):
    """True when `text` holds no control character but tab, which the program shows as it is."""
    return not any((ord(c) < 0x20 and c != '\t') or 0x7F <= ord(c) <= 0x9F for c in text)


def make_files(args, folder):
    slaves = os.path.join(folder, 'slaves')
    os.makedirs(slaves)
    subprocess.run([args.make_slaves, slaves], check=True)
    for example in sorted(glob.glob(os.path.join(args.examples, '*.slave'))):
        shutil.copy(example, slaves)
    large = os.path.join(folder, 'large')
    os.makedirs(large)
    example = open(os.path.join(args.examples, 'Glimmerfrost.slave'), 'rb').read()
    # Sparse, so costing no disk: 256 MiB the page must inspect, 1.5 GiB more than it may hold.
    for name, size in (('large-256MiB.slave', 256 * MiB), ('too-large.slave', 1536 * MiB)):
        with open(os.path.join(large, name), 'wb') as f:
            f.write(example)
            f.truncate(size)
    return slaves, large


def program_exit_line(text):
    """The program's own Exit key line in a report's text, as a list of it or of none: the last
    one that follows a Debug key line. A text of the slave shows a line feed as ^J on a terminal,
    but the info text, which comes before the labelled lines, breaks its lines."""
    lines = text.split('\n')
    found = [lines[k] for k in range(1, len(lines))
             if lines[k].startswith(EXIT_LABEL) and lines[k - 1].startswith(DEBUG_LABEL)]
    return found[-1:]


def check_report(report, path, args, banner, heading=None):
    """The report shown is what `pellmor NAME` shows for the file at `path` in its folder; with
    `heading`, the row's heading is that, and the report names the file's bare name."""
    name = os.path.basename(path)
    limit = REPORT_LIMIT + len(banner) + 16 if report['cut'] is not None else None
    output, status = native(args, path, limit)
    check(output.startswith(banner), f'{name!r}: the native program starts with the banner')
    expected = output[len(banner):]
    shown = report['text'].encode('utf-8')
    check(report['exitKey'] == program_exit_line(report['text']),
          f'{name!r}: the program\'s own Exit key line is emphasised, and none past a cut: '
          f'{report["exitKey"]}')
    if report['cut'] is not None:
        end = REPORT_LIMIT
        while end > 0 and expected[end] & 0xC0 == 0x80:
            end -= 1
        check(shown == expected[:end], f'{name!r}: the cut report is the first {end} bytes')
        check('command-line program prints it all' in report['cut'],
              f'{name!r}: the cut is said: {report["cut"]!r}')
        return end < REPORT_LIMIT
    check(shown == expected, f'{name!r}: the report is the native one byte for byte')
    if shown != expected:
        print('  page:  ', repr(shown[:300]), '\n  native:', repr(expected[:300]))
    check(report['outcome'] == OUTCOMES.get(status), f'{name!r}: outcome {report["outcome"]} '
          f'for status {status}')
    # The heading shows the path as a table cell does, with no raw control.
    check(control_free(report['name']) and '\t' not in report['name'],
          f'{name!r}: the heading holds no control character')
    if heading is not None:
        check(report['name'] == heading, f'{name!r}: the heading names {heading!r}: '
              f'{report["name"]!r}')
    line = [l for l in report['text'].split('\n') if l.startswith('         Slave name: ')]
    if line:
        named = report['name'] if heading is None else name
        check(line[0][len('         Slave name: '):].replace('\t', '^I') == named,
              f'{name!r}: the report names {named!r}')
    return False


def main():
    parser = argparse.ArgumentParser()
    for option in ('page', 'pellmor', 'pellmor-scan', 'make-slaves', 'run-on-terminal',
                   'examples', 'work', 'homepage', 'axe-core', 'lha-py'):
        parser.add_argument('--' + option, required=True)
    args = parser.parse_args()
    reason = chromium.missing()
    if reason is None and not os.path.isfile(args.page):
        reason = f'finds no page at {args.page} (the web build needs Debian\'s emscripten)'
    if reason is None and not os.path.isfile(args.axe_core):
        reason = (f'finds no axe-core at {args.axe_core} (npm install --prefix '
                  f'{AXE_PREFIX} axe-core@{AXE_VERSION}, as .ci/run does)')
    for tool, package in (('jlha', 'jlha-utils'), ('lhasa', 'lhasa')):
        if reason is None and shutil.which(tool) is None:
            reason = f'finds no {tool}, which makes and unpacks its archives (Debian\'s {package})'
    if reason is not None:
        print('SKIPPED: the browser test ' + reason)
        return SKIPPED
    size = os.path.getsize(args.page)
    print(f'the page is {size} bytes', flush=True)
    check(size < PAGE_BUDGET, f'the page is {size} bytes, not under {PAGE_BUDGET}')

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    slaves, large = make_files(args, args.work)
    banner, _ = native(args, os.path.join(slaves, 'Glimmerfrost.slave'))
    banner = banner[:banner.index(b'\n\n') + 2]
    browser = chromium.Browser(os.path.join(args.work, 'chromium'))
    try:
        run(browser, args, slaves, large, banner)
    finally:
        browser.quit()
    check_net_log(browser.net_log)
    check_net_log_sees_a_page(args.work)
    print(f'{len(failures)} failures' if failures else 'all checks passed')
    return 1 if failures else 0


# Installed before the page loads: every worker's script starts with FAULTS, and the workers
# started are counted. FAULTS fails a worker at its start on a page opened with #fail-start,
# and one that is given a batch holding crash.slave or the report of crash-in-report.slave. It
# throws through the program in a batch of one file: in the record of throws-in-record.slave at
# the program's read (the file system copies into the module's memory with Int8Array's set), and
# in the report of throws.slave at the third write to its output (the worker's device takes each
# write with Uint8Array's). After each batch's results it sends its stack pointer.
HARNESS = r"""
(() => {
  const FAULTS = `
    (() => {
      if (${JSON.stringify(location.hash)} === '#fail-start') throw new Error('injected at start');
      let fault = null;
      for (const kind of [Int8Array, Uint8Array]) {
        const set = kind.prototype.set;
        kind.prototype.set = function (...a) {
          if (fault && fault.kind === kind && ++fault.seen === fault.at) {
            throw new TypeError('injected while copying');
          }
          return set.apply(this, a);
        };
      }
      let handler = null;
      Object.defineProperty(self, 'onmessage', {configurable: true,
        set(h) { handler = h; }, get() { return handler; }});
      self.addEventListener('message', (event) => {
        const m = event.data;
        if (m.kind === 'batch') {
          const jobs = m.jobs.filter((j) => !j.unread);
          if (jobs.some((j) => j.name === 'crash.slave' ||
                               (j.report && j.name === 'crash-in-report.slave'))) {
            throw new Error('injected while reading');
          }
          const one = jobs.length === 1 ? jobs[0] : {};
          fault = one.report && one.name === 'throws.slave' ? {kind: Uint8Array, at: 3, seen: 0} :
            !one.report && one.name === 'throws-in-record.slave' ?
              {kind: Int8Array, at: 1, seen: 0} : null;
        }
        handler(event);
      });
      const post = self.postMessage.bind(self);
      self.postMessage = (m) => {
        post(m);
        if (m.kind === 'results') post({kind: 'probe', stack: self.Module.stackSave()});
      };
    })();
  `;
  window.workersStarted = 0;
  window.stackProbes = [];
  const RealBlob = Blob;
  window.Blob = function (parts, options) {
    if (options && options.type === 'text/javascript') parts = [FAULTS, ...parts];
    return new RealBlob(parts, options);
  };
  window.Blob.prototype = RealBlob.prototype;
  const RealWorker = Worker;
  window.Worker = function (url, options) {
    const worker = new RealWorker(url, options);
    workersStarted++;
    worker.addEventListener('message', (e) => {
      if (e.data.kind === 'probe') stackProbes.push(e.data.stack);
    });
    return worker;
  };
})();
"""

# Records what the live region says.
LISTEN = """window.announced = [];
    if (!window.listening) {
      window.listening = true;
      const live = document.getElementById('announce');
      new MutationObserver(() => announced.push(live.textContent)).observe(live,
          {childList: true, characterData: true, subtree: true});
    }"""

CLIPBOARD = 'navigator.clipboard.readText().then(arguments[0], e => arguments[0]("error: " + e))'


def flat(value, field):
    """A JSON value of pellmor-scan as TSV and the table hold it before they show it: lists
    joined by a blank, names quoted, numbers in decimal, none empty."""
    if value is None:
        return ''
    if isinstance(value, list):
        return ' '.join(f"'{v}'" if field == 'kickstart_names' else str(v) for v in value)
    if isinstance(value, dict):
        return None
    return str(value)


def scan(args, folder, paths, form):
    result = subprocess.run([args.pellmor_scan, '--format=' + form, '--', *paths], cwd=folder,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    return result.stdout


def is_archive(path):
    return path.lower().endswith(('.lha', '.lzh'))


def check_table(browser, args, folder, paths, what, row_a_path=True):
    """The table's rows are pellmor-scan's records of the same files in the same order: with
    `row_a_path`, one a path given; else as many as pellmor-scan lists of the paths' archives
    and folders."""
    rows = browser.rows()
    records = json.loads(scan(args, folder, paths, 'json'))
    check(len(rows) == len(records) and (not row_a_path or len(records) == len(paths)),
          f'{what}: {len(rows)} rows for {len(paths)} paths, {len(records)} records')
    for row, record in zip(rows, records):
        check(row['outcome'] == record['outcome'] and
              row['cells'][OUTCOME_CELL] == MARKS[record['outcome']],
              f'{what}: {record["path"]!r} is {record["outcome"]}: {row}')
        for k, field in enumerate(COLUMNS):
            if k == OUTCOME_CELL:
                continue
            raw = flat(record.get(field), field)
            cell = row['cells'][k]
            # A value with a control is shown, never sent: no control in a cell.
            if raw is not None and control_free(raw) and '\t' not in raw:
                check(cell == raw, f'{what}: {record["path"]!r} {field} is {raw!r}: {cell!r}')
            else:
                check(control_free(cell) and '\t' not in cell,
                      f'{what}: {record["path"]!r} {field} shows no control: {cell!r}')
    return rows


def check_exports(browser, args, folder, paths, what, members=None):
    """Save all in each format and Copy all give pellmor-scan's bytes over the same files;
    `members` holds the bytes of archives' members by archive path and member."""
    browser.wait("return !document.getElementById('save-tsv').disabled")
    for form in ('tsv', 'csv', 'json'):
        saved = os.path.join(browser.downloads, 'slaves.' + form)
        if os.path.exists(saved):
            os.remove(saved)
        browser.script(f"document.getElementById('save-{form}').click()")
        wait_for_file(saved)
        got = open(saved, 'rb').read() if os.path.isfile(saved) else None
        want = scan(args, folder, paths, form)
        check(got == want, f'{what}: Save all as {form} is pellmor-scan --format={form}')
        if got != want:
            print('  page:  ', repr((got or b'')[:300]), '\n  native:', repr(want[:300]))
        elif form == 'json':
            check_checksums(json.loads(got), folder, what, members or {})
    browser.script("document.getElementById('export-status').textContent = ''")
    browser.script("document.getElementById('copy-all').click()")
    copied = browser.driver.execute_async_script(CLIPBOARD)
    check(copied.encode('utf-8') == scan(args, folder, paths, 'tsv'),
          f'{what}: Copy all is pellmor-scan --format=tsv')
    check(browser.script("return document.getElementById('export-status').textContent") ==
          'Copied.', f'{what}: Copy all says it copied')


def check_checksums(records, folder, what, members):
    """The JSON export's checksums are zlib's and hashlib's of each file or member read, and its
    releases one for each kickstart name; an archive's own row has none."""
    for record in records:
        path = record['path']
        path = base64.b64decode(path['bytes']) if isinstance(path, dict) else path.encode()
        if record['outcome'] == 'unreadable' or (is_archive(path.decode(errors='replace')) and
                                                 'member' not in record):
            check('crc32' not in record and 'sha1' not in record,
                  f'{what}: {path!r} was not read as a slave and has no checksum')
            continue
        if 'member' in record:
            data = members.get((path.decode(), record['member']))
        else:
            data = open(os.path.join(folder.encode(), path), 'rb').read()
        if data is None:
            check(False, f'{what}: {path!r} {record.get("member")!r} is no member unpacked')
            continue
        check(record.get('crc32') == '%08x' % zlib.crc32(data) and
              record.get('sha1') == hashlib.sha1(data).hexdigest(),
              f'{what}: {path!r} has the checksums of its bytes: {record.get("crc32")} '
              f'{record.get("sha1")}')
        if 'kickstart_names' in record:
            names, releases = record['kickstart_names'], record.get('kickstart_releases')
            check(releases is None if names is None else len(releases) == len(names),
                  f'{what}: {path!r} has one release a name: {names} {releases}')


def axe(browser, args, state):
    """No violation of any impact that axe-core finds on the page in `state`."""
    if not browser.script('return typeof axe !== "undefined"'):
        browser.script(open(args.axe_core, encoding='utf-8').read())
    found = browser.driver.execute_async_script('''const done = arguments[0];
        axe.run(document, {resultTypes: ['violations']}).then(
            (r) => done(r.violations.map((v) => v.id + ' (' + v.impact + '): ' +
                v.nodes.map((n) => n.target.join(' ')).join(', '))),
            (e) => done(['axe failed: ' + e]));''')
    check(found == [], f'axe-core finds no violation in the {state} state: {found}')


def clear(browser):
    browser.script("document.getElementById('clear').click()")


def walk_order(names):
    """Names of one folder as pellmor-scan orders them: by their UTF-8 bytes."""
    return sorted(names, key=lambda n: n.encode('utf-8', 'surrogateescape'))


def make_tree(args, folder, slaves):
    """A collection as players keep one: each game in a folder with its icon and read-me, the
    slave's name in any case, names beyond the Basic Multilingual Plane beside one just below
    it, which JavaScript's own string order puts the other way round; more slaves than one
    page of the table shows."""
    examples = sorted(glob.glob(os.path.join(args.examples, '*.slave')))
    games = os.path.join(folder, 'Games')
    for k in range(120):
        game = os.path.join(games, 'ABCDEFGH'[k % 8], f'Game {k:03}')
        os.makedirs(game)
        shutil.copy(examples[k % len(examples)],
                    os.path.join(game, f'Game{k:03}.' + ('SLAVE' if k % 5 == 0 else 'slave')))
        open(os.path.join(game, 'Game.info'), 'wb').write(b'icon')
        open(os.path.join(game, 'ReadMe'), 'w').write('read me\n')
    wide = os.path.join(games, 'Wide')
    os.makedirs(wide)
    for name in ('\U0001F47E.slave', '\uFF5E.slave', 'z.slave'):
        shutil.copy(examples[0], os.path.join(wide, name))
    shutil.copy(os.path.join(slaves, 'controls.slave'), os.path.join(games, 'controls.slave'))
    shutil.copy(os.path.join(slaves, 'not-a-slave.bin'), os.path.join(games, 'not-really.slave'))
    open(os.path.join(games, 'empty.Slave'), 'wb').close()
    return games


def run(browser, args, slaves, large, banner):
    browser.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': HARNESS})
    browser.driver.execute_cdp_cmd('Browser.grantPermissions', {
        'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    browser.load(args.page)
    check(browser.script("return document.getElementById('banner').textContent") ==
          banner.decode().rstrip('\n'), 'the banner is the program\'s')
    link = browser.script("return document.querySelector('footer a').getAttribute('href')")
    check(args.homepage and link == args.homepage,
          f'the footer links the home page {args.homepage!r}: {link!r}')
    axe(browser, args, 'empty')
    browser.script('''const input = document.createElement('input');
        input.type = 'file'; input.id = 'dropped'; input.hidden = true; input.multiple = true;
        document.body.append(input);''')

    check_every_slave(browser, args, slaves, banner)
    check_folder(browser, args, slaves)
    check_archives(browser, args, slaves, banner)
    check_names(browser, args, slaves, banner)
    check_memory(browser, args, slaves, banner)
    check_dropped_folder(browser, slaves, os.path.join(args.work, 'archives', 'Lone.lha'))
    check_clear_during_walk(browser, slaves)
    check_files_one_by_one(browser, args, slaves, banner)
    check_failing_workers(browser, args, slaves, banner)
    check_large_files(browser, args, slaves, large, banner)
    logs = [entry for entry in browser.driver.get_log('browser')
            if 'injected' not in entry['message']]
    check(logs == [], 'the page and its worker logged nothing: ' + json.dumps(logs))
    check_worker_that_cannot_start(browser, args, slaves)


def check_every_slave(browser, args, slaves, banner):
    """Every slave at once: the table in the walk order, every report the native one, the
    values pellmor-scan's, the exports its bytes, and the table by keyboard."""
    browser.script(LISTEN + '''
        window.pathsShown = new Set();
        new MutationObserver(() => {
          for (const row of document.querySelectorAll('#table tbody tr')) {
            pathsShown.add(row.cells[0].textContent);
          }
        }).observe(document.querySelector('#table tbody'), {childList: true});''')
    names = walk_order(os.listdir(slaves))
    browser.give_files([os.path.join(slaves, name) for name in names])
    reports = browser.reports(len(names))
    cut_inside_letter = False
    for report, name in zip(reports, names):
        cut_inside_letter |= check_report(report, os.path.join(slaves, name), args, banner)
    check(cut_inside_letter, 'a report is cut before a letter the limit falls inside')
    forged = reports[names.index('forged-exit-key.slave')]
    check(forged['cut'] is not None and '\n' + EXIT_LABEL + 'Del\n' in forged['text'] and
          forged['exitKey'] == [], 'a cut report emphasises no Exit key line its info text forged')
    shown = browser.script('return [...pathsShown]')
    check(all(control_free(p) and '\t' not in p for p in shown),
          f'a row never shows a name as the browser gives it: {shown}')
    counts = browser.script("return document.getElementById('counts').textContent")
    check(browser.script('return announced') == [counts],
          f'the live region announces the count once: {browser.script("return announced")}')
    check(browser.script('''return document.querySelectorAll('img, svg, b, iframe').length === 0
        && document.scripts.length === 3 && document.styleSheets.length === 1'''),
          'the page holds no element made from a file')
    check(not has_alert(browser), 'no alert ran')
    check_table(browser, args, slaves, names, 'the slaves given as files')
    check_exports(browser, args, slaves, names, 'the slaves given as files')

    # Copy and Save of one report give its text as shown.
    report = browser.report(names.index('controls.slave'))
    browser.script("document.querySelector('#report .actions button:first-child').click()")
    copied = browser.driver.execute_async_script(CLIPBOARD)
    check(copied == report['text'], 'Copy puts the report on the clipboard')
    browser.script("document.querySelector('#report .actions button:nth-child(2)').click()")
    saved = os.path.join(browser.downloads, 'controls.slave.txt')
    wait_for_file(saved)
    check(os.path.isfile(saved) and open(saved, 'rb').read() == report['text'].encode('utf-8'),
          'Save writes controls.slave.txt, the report in UTF-8')
    check_keyboard(browser)
    check_filter_and_sort(browser, args, slaves, names)
    check_layout(browser, args, 'table')


def check_keyboard(browser):
    """Every control by Tab; the table is one tab stop, its cells reached by arrow keys, a row
    opened with Enter."""
    from selenium.webdriver.common.keys import Keys
    browser.script("document.getElementById('report').hidden = true;"
                   "document.getElementById('drop').focus();")
    order = ['drop']
    for _ in range(10):
        browser.driver.switch_to.active_element.send_keys(Keys.TAB)
        order.append(browser.script('const a = document.activeElement; return a.id || '
                                    '(a.closest("table") ? "table" : a.tagName)'))
    check(order[:10] == ['drop', 'choose', 'choose-folder', 'clear', 'filter', 'save-tsv',
                         'save-csv', 'save-json', 'copy-all', 'table'], f'Tab reaches {order}')
    check(order[10] != 'table', f'the table is one tab stop: {order}')
    check(browser.script('return document.querySelectorAll("#table [tabindex=\'0\']").length')
          == 1, 'one cell of the table has the tab stop')
    browser.script("document.querySelector('#table [tabindex=\"0\"]').focus()")
    browser.driver.switch_to.active_element.send_keys(Keys.CONTROL, Keys.HOME)
    for key in (Keys.DOWN, Keys.DOWN, Keys.RIGHT):
        browser.driver.switch_to.active_element.send_keys(key)
    cell = browser.script('const a = document.activeElement; '
                          'return [a.parentElement.sectionRowIndex, a.cellIndex, a.tagName]')
    check(cell == [1, 1, 'TD'], f'Down, Down, Right reach the second row\'s outcome: {cell}')
    browser.driver.switch_to.active_element.send_keys(Keys.ENTER)
    report = browser.report()
    check(report['name'] == browser.rows()[1]['cells'][0] and
          browser.script('return document.activeElement.id') == 'report-heading',
          f'Enter opens the row\'s report and moves there: {report["name"]!r}')


def filter_by(browser, text):
    browser.script("const f = document.getElementById('filter'); f.value = arguments[0];"
                   "f.dispatchEvent(new Event('input'));", text)


def check_filter_and_sort(browser, args, folder, paths):
    filter_by(browser, '')
    every = browser.rows()
    counts = browser.script("return document.getElementById('counts').textContent")
    # The text a row shows and the value the exports write find the same rows; the counts line
    # says how many the filter keeps, before the counts of every file.
    for text, kept in (('MARKUP', [r for r in every if 'markup' in r['cells'][0]]),
                       ('Not a slave', [r for r in every if r['outcome'] == 'not-a-slave']),
                       ('not-a-slave', [r for r in every if r['outcome'] == 'not-a-slave']),
                       ('could NOT be read', [r for r in every if r['outcome'] == 'unreadable']),
                       ('no row holds this', [])):
        filter_by(browser, text)
        rows = browser.rows()
        check(rows == kept, f'the filter {text!r} keeps the rows that show or hold it: '
              f'{[r["cells"][0] for r in rows]}')
        shown = browser.script("return document.getElementById('counts').textContent")
        want = f'The filter keeps {len(kept)} of {len(every)} rows; {counts}'
        check(shown == want, f'with the filter {text!r} the counts say {shown!r}, not {want!r}')
    check(0 < len([r for r in every if r['outcome'] == 'not-a-slave']) < len(every),
          'some of the files, not all, are no slave')
    filter_by(browser, '')
    check(browser.script("return document.getElementById('counts').textContent") == counts,
          'without the filter the counts are those of every file')
    check(browser.rows() == every, 'emptying the filter brings every row back')
    heading = "document.querySelector('#table th:nth-child(%d)')" % (
        COLUMNS.index('quandel_version') + 1)
    browser.script(heading + '.click()')
    versions = [r['cells'][COLUMNS.index('quandel_version')] for r in browser.rows()]
    numbers = [int(v) for v in versions if v]
    check(numbers == sorted(numbers) and
          versions == [str(n) for n in numbers] + [''] * (len(versions) - len(numbers)),
          f'sorting by Quandel version orders the rows by the number, empty last: {versions}')
    check(browser.script(f"return {heading}.getAttribute('aria-sort')") == 'ascending',
          'the sorted column says so')
    browser.script(heading + '.click()')
    check(browser.script(f"return {heading}.getAttribute('aria-sort')") == 'descending',
          'a second click sorts the other way')
    check(sorted(map(str, browser.rows())) == sorted(map(str, every)), 'sorting keeps every row')
    # Each column sorts, both ways, as pellmor-scan --sort orders the same files by its field.
    walk_place = {str(row): k for k, row in enumerate(every)}
    for k, field in enumerate(COLUMNS):
        column = f"document.querySelector('#table th:nth-child({k + 1})')"
        # A column clicked for the first time sorts up, clicked again down.
        for key in (field, '-' + field):
            browser.script(column + '.click()')
            got = [walk_place[str(row)] for row in browser.rows()]
            records = json.loads(subprocess.run(
                [args.pellmor_scan, '--format=json', '--fields=path', '--sort=' + key, '--',
                 *paths], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL).stdout)
            want = [paths.index(record['path']) for record in records]
            check(got == want, f'sorting by {field} ({key}) is pellmor-scan --sort={key}: '
                  f'{got} against {want}')


def check_layout(browser, args, state):
    """At a phone's width nothing scrolls sideways, the table shows outcome, path and exit key,
    and an opened report its Exit key line; screenshots at both widths."""
    shots = os.path.join(args.work, 'screenshots')
    os.makedirs(shots, exist_ok=True)
    browser.script('document.activeElement.blur(); window.scrollTo(0, 0);')
    browser.driver.set_window_size(1280, 1100)
    browser.driver.save_screenshot(os.path.join(shots, f'desktop-{state}.png'))
    browser.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': 360, 'height': 780, 'deviceScaleFactor': 2, 'mobile': True})
    check(browser.script('return document.documentElement.scrollWidth <= window.innerWidth'),
          f'no sideways scroll at 360 px in the {state} state')
    edges = browser.script('''return [...document.querySelectorAll('#table th')].slice(0, 3)
        .map((th) => th.getBoundingClientRect().right)''')
    check(edges and max(edges) <= 360, f'the first three columns fit 360 px: {edges}')
    names = [row['cells'][0] for row in browser.rows()]
    browser.report(names.index('Glimmerfrost.slave'))
    browser.script("document.getElementById('report').scrollIntoView()")
    right = browser.script('''const key = document.querySelector('#report .exit-key');
        return key ? key.getBoundingClientRect().right : null''')
    check(right is not None and right <= 360, f'the Exit key line fits 360 px: {right}')
    check(browser.script('return document.documentElement.scrollWidth <= window.innerWidth'),
          f'no sideways scroll at 360 px with a report open')
    browser.driver.save_screenshot(os.path.join(shots, f'phone-{state}.png'))
    browser.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
    axe(browser, args, 'one-report')


def check_folder(browser, args, slaves):
    """A folder chosen whole: its .slave files in any case, in pellmor-scan's walk order, their
    values and exports pellmor-scan's over the same folder."""
    from selenium.webdriver.common.keys import Keys
    clear(browser)
    games = make_tree(args, os.path.join(args.work, 'tree'), slaves)
    parent = os.path.dirname(games)
    records = json.loads(scan(args, parent, ['Games'], 'json'))
    paths = [r['path'] for r in records]
    browser.give_files([games], '#folder')
    browser.done(len(paths))
    rows = check_table(browser, args, parent, paths, 'the folder')
    check([r['cells'][0] for r in rows] == paths,
          'the folder\'s files are in pellmor-scan\'s walk order')
    check_exports(browser, args, parent, paths, 'the folder')
    axe(browser, args, 'table')
    browser.report(0)
    browser.script('document.activeElement.blur(); window.scrollTo(0, 0);')
    browser.driver.save_screenshot(os.path.join(args.work, 'screenshots', 'desktop-folder.png'))
    # Down from the last row of a page goes on to the next page.
    browser.script("document.querySelector('#table [tabindex=\"0\"]').focus()")
    browser.driver.switch_to.active_element.send_keys(Keys.CONTROL, Keys.END)
    browser.driver.switch_to.active_element.send_keys(Keys.HOME)
    browser.driver.switch_to.active_element.send_keys(Keys.DOWN)
    check(browser.script("return document.activeElement.textContent") == paths[100],
          'Down from the last row shown goes on to the next page\'s first')
    check(browser.script("return document.querySelectorAll('#table tbody tr').length") <= 100,
          'the table shows at most one page of rows')
    # A folder with no slave says so.
    empty = os.path.join(args.work, 'no-slaves', 'Docs')
    os.makedirs(empty)
    open(os.path.join(empty, 'ReadMe.txt'), 'w').write('nothing\n')
    browser.give_files([empty], '#folder')
    walk = browser.wait("return document.getElementById('walk').textContent")
    check('No slave in the folder "Docs"' in walk, f'a folder with no slave says so: {walk!r}')


def load_lha_py(path):
    """release/lha.py as a module, from the folder it stands in."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module(os.path.splitext(os.path.basename(path))[0])


def make_archives(args, folder, slaves):
    """A folder of LHA archives beside a loose slave: a game as jlha packs it (-lh5-, a slave in
    a subfolder, a read-me passed over, a .slave member that is no slave), an Amiga's kind by
    release/lha.py (a folder as a member, -lh0- where packing gives no less), one whose stored
    member's bytes no longer match its CRC-16, one with no slave, and a .lzh that is no archive.
    Gives the folder, and each member's bytes as `lhasa x` unpacks them, by archive path (from
    the folder's parent) and member."""
    lha = load_lha_py(args.lha_py)
    box = os.path.join(folder, 'Box')
    game = os.path.join(folder, 'game')
    os.makedirs(os.path.join(game, 'Game', 'Sub'))
    os.makedirs(box)
    copies = (('Game/Glimmerfrost.slave', 'Glimmerfrost.slave'), ('Game/Sub/markup.slave',
              'markup.slave'), ('Game/fake.slave', 'not-a-slave.bin'),
              ('Game/Quillhaven.SLAVE', 'Quillhaven.slave'), ('Amiga/controls.slave',
              'controls.slave'), ('Amiga/Glimmerfrost.slave', 'Glimmerfrost.slave'),
              ('Lone/Quillhaven.slave', 'Quillhaven.slave'))
    for path, source in copies:
        os.makedirs(os.path.join(game, os.path.dirname(path)), exist_ok=True)
        shutil.copy(os.path.join(slaves, source), os.path.join(game, path))
    open(os.path.join(game, 'Game', 'ReadMe.txt'), 'w').write('read me\n' * 50)
    open(os.path.join(game, 'Docs.txt'), 'w').write('no slave here\n')
    quiet = {'stdout': subprocess.DEVNULL, 'check': True}
    subprocess.run(['jlha', 'co5q', os.path.join(box, 'Game.lha'), 'Game'], cwd=game, **quiet)
    subprocess.run(['jlha', 'co5q', os.path.join(box, 'docs.lha'), 'Docs.txt'], cwd=game, **quiet)
    subprocess.run(['jlha', 'co5q', os.path.join(folder, 'Lone.lha'), 'Lone'], cwd=game, **quiet)
    with open(os.path.join(box, 'Amiga.LZH'), 'wb') as f:
        f.write(lha.archive(game, ['Amiga', 'Amiga/controls.slave', 'Amiga/Glimmerfrost.slave'],
                            ARCHIVE_TIME))
    stored = bytearray(lha.archive(game, ['Lone/Quillhaven.slave'], ARCHIVE_TIME, (b'-lh0-',)))
    # The last byte of the member's data, before the zero that ends the archive.
    stored[-2] ^= 0xFF
    open(os.path.join(box, 'damaged.lha'), 'wb').write(bytes(stored))
    open(os.path.join(box, 'not-really.lzh'), 'w').write('only text\n')
    shutil.copy(os.path.join(slaves, 'Glimmerfrost.slave'), os.path.join(box, 'Loose.slave'))
    members = {}
    for archive in ('Box/Game.lha', 'Box/Amiga.LZH', 'Lone.lha'):
        unpacked = os.path.join(folder, 'unpacked', archive)
        os.makedirs(unpacked)
        subprocess.run(['lhasa', 'xq', os.path.join(folder, archive)], cwd=unpacked, check=True)
        for root, _, names in os.walk(unpacked):
            for name in names:
                path = os.path.join(root, name)
                members[(archive, os.path.relpath(path, unpacked))] = path
    return box, members


def check_archives(browser, args, slaves, banner):
    """A folder of archives chosen whole: one row a record as pellmor-scan lists them, members
    in the archive's order, the exports its bytes, each member's checksums those of the bytes
    `lhasa x` unpacks, each member's report pellmor's of those bytes and each row with no member
    its reason; the filter and a sort by member as pellmor-scan's; an archive chosen alone and
    one dropped, whose one slave's report opens at once."""
    clear(browser)
    folder = os.path.join(args.work, 'archives')
    box, members = make_archives(args, folder, slaves)
    records = json.loads(scan(args, folder, ['Box'], 'json'))
    check({r['path'] for r in records if 'member' in r} == {'Box/Game.lha', 'Box/Amiga.LZH',
                                                           'Box/damaged.lha'} and
          {r.get('reason') for r in records} >= {'holds no slave', 'not an LHA archive',
                                                 "Couldn't read archive member: CRC error"},
          f'pellmor-scan lists the archives\' members and reasons: {records}')
    paths = [r['path'] for r in records]
    browser.give_files([box], '#folder')
    browser.done(len(records))
    rows = check_table(browser, args, folder, ['Box'], 'the folder of archives', False)
    check([r['cells'][:2] for r in rows] == [[r['path'], r.get('member', '')] for r in records],
          f'the archives\' rows are pellmor-scan\'s, members in their order: '
          f'{[r["cells"][:2] for r in rows]}')
    data = {key: open(path, 'rb').read() for key, path in members.items()}
    check_exports(browser, args, folder, ['Box'], 'the folder of archives', data)
    for place, record in enumerate(records):
        report = browser.report(place)
        what = f'{record["path"]} {record.get("member")}'
        if 'member' in record and record['outcome'] != 'unreadable':
            check_report(report, members[(record['path'], record['member'])], args, banner,
                         f'{record["path"]}: {record["member"]}')
        elif is_archive(record['path']):
            check(report['text'] == record['reason'] + '\n\n' and
                  report['outcome'] == record['outcome'],
                  f'{what}: the report of a row with no member is its reason: {report}')
        else:
            check_report(report, os.path.join(folder, record['path']), args, banner,
                         record['path'])
    # Saved under the member's own name.
    place = next(k for k, r in enumerate(records) if r.get('member') == 'Game/Sub/markup.slave')
    report = browser.report(place)
    browser.script("document.querySelector('#report .actions button:nth-child(2)').click()")
    saved = os.path.join(browser.downloads, 'markup.slave.txt')
    wait_for_file(saved)
    check(os.path.isfile(saved) and open(saved, 'rb').read() == report['text'].encode('utf-8'),
          f'a member\'s report is saved under its name: {os.listdir(browser.downloads)}')

    # The filter finds a row by its member, and the member column sorts as --sort=member.
    filter_by(browser, 'SUB/MARKUP')
    kept = [r['cells'][:2] for r in browser.rows()]
    check(kept == [['Box/Game.lha', 'Game/Sub/markup.slave']],
          f'the filter finds a row by its member: {kept}')
    filter_by(browser, '')
    walk_place = {tuple(row['cells'][:2]): k for k, row in enumerate(rows)}
    heading = "document.querySelector('#table th:nth-child(%d)')" % (COLUMNS.index('member') + 1)
    for key in ('member', '-member'):
        browser.script(heading + '.click()')
        got = [walk_place[tuple(row['cells'][:2])] for row in browser.rows()]
        sorted_records = json.loads(subprocess.run(
            [args.pellmor_scan, '--format=json', '--fields=path,member', '--sort=' + key, '--',
             'Box'], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL).stdout)
        want = [walk_place[(r['path'], r.get('member', ''))] for r in sorted_records]
        check(got == want, f'sorting by member ({key}) is pellmor-scan --sort={key}: {got} '
              f'against {want}')
    axe(browser, args, 'archives')

    # An archive chosen alone, and one dropped, of one slave: its report opens at once.
    lone = os.path.join(folder, 'Lone.lha')
    member = members[('Lone.lha', 'Lone/Quillhaven.slave')]
    for give in ('chosen', 'dropped'):
        clear(browser)
        if give == 'chosen':
            browser.give_files([lone])
        else:
            drop_files(browser, [lone])
        report = browser.report()
        check_report(report, member, args, banner, 'Lone.lha: Lone/Quillhaven.slave')
        check(report['outcome'] == 'slave', f'an archive {give} alone opens its slave: {report}')
        check(not browser.script("return [...document.querySelectorAll('#report button')]"
                                 ".some((b) => b.textContent === 'Back to the table')"),
              f'an archive {give} alone with one row has no way back to a table')


def check_names(browser, args, slaves, banner):
    """A chosen folder's names as the files have them: one that begins with U+FEFF, which a
    decoder takes for a byte order mark, and one holding a backslash, which Chromium turns into
    a slash in the folder's paths. The same name chosen as a file alone shows its report."""
    clear(browser)
    hostile = os.path.join(args.work, 'names', 'hostile')
    os.makedirs(hostile)
    example = os.path.join(slaves, 'Glimmerfrost.slave')
    for name in ('\ufeffGame.slave', 'c5c\\.slave', 'plain.slave'):
        shutil.copy(example, os.path.join(hostile, name))
    parent = os.path.dirname(hostile)
    paths = [r['path'] for r in json.loads(scan(args, parent, ['hostile'], 'json'))]
    check(paths == ['hostile/c5c\\.slave', 'hostile/plain.slave', 'hostile/\ufeffGame.slave'],
          f'pellmor-scan lists the three names as they are: {paths}')
    browser.give_files([hostile], '#folder')
    browser.done(len(paths))
    rows = check_table(browser, args, parent, paths, 'names with a BOM and a backslash')
    check([r['cells'][0] for r in rows] == paths,
          f'the folder\'s paths are the files\' own: {[r["cells"][0] for r in rows]}')
    check_exports(browser, args, parent, paths, 'names with a BOM and a backslash')
    bom = os.path.join(hostile, '\ufeffGame.slave')
    clear(browser)
    browser.give_files([bom])
    report = browser.report()
    check(report['outcome'] == 'slave' and report['name'] == '\ufeffGame.slave',
          f'a name that begins with U+FEFF chosen alone is read: {report["name"]!r}')
    check_report(report, bom, args, banner)


def page_heap(browser):
    """The bytes in use in the page's JS heap, where it keeps what it holds of the files given,
    after a collection."""
    browser.driver.execute_cdp_cmd('HeapProfiler.collectGarbage', {})
    return browser.driver.execute_cdp_cmd('Runtime.getHeapUsage', {})['usedSize']


def check_memory(browser, args, slaves, banner):
    """The page keeps each file's record and no report it does not show. Of a folder of copies
    of a slave whose report is 10 MB and its record 64 KB, it holds four texts of each record
    (the table's cells, which the filter's text repeats, and the three exports' lines): its JS
    heap grows by at most twice what the three exports hold, and 16 MiB more. The report of
    each row opened in turn is dropped when the next opens: the heap holds about one."""
    copies = 200
    clear(browser)
    crafted = os.path.join(args.work, 'crafted', 'Crafted')
    os.makedirs(crafted)
    source = os.path.join(slaves, 'crafted-report.slave')
    for k in range(copies):
        os.link(source, os.path.join(crafted, f'copy-{k:03}.slave'))
    parent = os.path.dirname(crafted)
    exports = sum(len(scan(args, parent, ['Crafted'], form)) for form in ('tsv', 'csv', 'json'))
    before = page_heap(browser)
    browser.give_files([crafted], '#folder')
    browser.done(copies)
    walked = page_heap(browser)
    bound = 2 * exports + 16 * MiB
    print(f'the page\'s heap: {before} bytes before the folder of {copies} copies, {walked} '
          f'after it; the exports hold {exports} bytes', flush=True)
    check(walked - before <= bound,
          f'the page holds its records and no report: its heap grew by {walked - before} '
          f'bytes for {copies} copies, more than {bound}')
    browser.open_report(0)
    opened = page_heap(browser)
    for place in range(1, 9):
        browser.open_report(place)
    last = page_heap(browser)
    print(f'the page\'s heap: {opened} bytes with one report open, {last} after eight more',
          flush=True)
    check(last - opened <= REPORT_LIMIT,
          f'a report is dropped when the next opens: the heap grew by {last - opened} bytes '
          f'over eight more reports of {REPORT_LIMIT} bytes each')
    report = browser.report(9)
    check(report['cut'] is not None, 'the crafted slave\'s report is cut in the page')
    check_report(report, os.path.join(crafted, 'copy-009.slave'), args, banner)


# A dropped folder as the browser gives it: entries, each folder's read in parts of two. The
# files are those of #dropped, by the names in arguments[0]. With arguments[2] each part is
# held in heldParts until the test answers it.
MOCK_TREE = r"""
    const files = [...document.getElementById('dropped').files];
    const held = arguments[2];
    window.heldParts = [];
    const file = (name, path) => ({isFile: true, isDirectory: false, name, fullPath: path,
      file: (ok) => ok(files.find((f) => f.name === arguments[0][path]))});
    const folder = (name, path, children) => ({isFile: false, isDirectory: true, name,
      fullPath: path, createReader() {
        let at = 0;
        return {readEntries(ok, fail) {
          const answer = () => {
            if (children === null) return fail(new DOMException('refused', 'NotReadableError'));
            ok(children.slice(at, at + 2));
            at += 2;
          };
          if (held) heldParts.push(answer);
          else answer();
        }};
      }});
    const tree = folder('Mock', '/Mock', [
      file('b.slave', '/Mock/b.slave'), file('notes.txt', '/Mock/notes.txt'),
      folder('sub', '/Mock/sub', [file('c.SLAVE', '/Mock/sub/c.SLAVE')]),
      file('A.Slave', '/Mock/A.Slave'), file('game.lha', '/Mock/game.lha'),
      folder('locked', '/Mock/locked', null),
      file('\uFF5E.slave', '/Mock/\uFF5E.slave'),
      file('\u{1F47E}.slave', '/Mock/\u{1F47E}.slave')]);
    const loose = file('loose.bin', '/loose.bin');
    const empty = folder('Empty', '/Empty', [file('ReadMe', '/Empty/ReadMe')]);
    const given = arguments[1] === 'empty' ? [empty] : [tree, loose];
    const event = new Event('drop', {bubbles: true, cancelable: true});
    Object.defineProperty(event, 'dataTransfer', {value: {files: [], items: given.map((entry) =>
      ({kind: 'file', webkitGetAsEntry: () => entry}))}});
    document.getElementById('drop').dispatchEvent(event);
"""


def check_clear_during_walk(browser, slaves):
    """Clear while a dropped folder is walked: what that walk finds after it is dropped, and a
    file given after Clear is the only row."""
    clear(browser)
    browser.give_files([os.path.join(slaves, name) for name in
                        ('Glimmerfrost.slave', 'markup.slave', 'not-a-slave.bin')], '#dropped')
    sources = {'/Mock/b.slave': 'Glimmerfrost.slave', '/Mock/sub/c.SLAVE': 'markup.slave',
               '/Mock/A.Slave': 'markup.slave', '/Mock/\uFF5E.slave': 'Glimmerfrost.slave',
               '/Mock/\U0001F47E.slave': 'Glimmerfrost.slave', '/loose.bin': 'not-a-slave.bin'}
    browser.script(MOCK_TREE, sources, 'tree', True)
    answer = 'const next = heldParts.shift(); if (next) next(); return heldParts.length'
    browser.wait('return heldParts.length > 0')
    browser.script(answer)
    clear(browser)
    # A part answered leads the walk to ask for the next one once its promises have settled.
    answered = 0
    while browser.script('return new Promise((done) => setTimeout(() => done(heldParts.length)))'):
        browser.script(answer)
        answered += 1
    print(f'the walk asked for {answered} more parts of the folder after Clear', flush=True)
    # Read once the page has drawn what it has.
    state = browser.script('''return new Promise((done) => requestAnimationFrame(() =>
        requestAnimationFrame(() => done({
          rows: document.querySelectorAll('#table tbody tr').length,
          hidden: document.getElementById('collection').hidden,
          walk: document.getElementById('walk').textContent}))));''')
    check(state == {'rows': 0, 'hidden': True, 'walk': ''},
          f'a walk begun before Clear gives nothing after it: {state}')
    browser.give_files([os.path.join(slaves, 'Glimmerfrost.slave')])
    browser.done(1)
    rows = [r['cells'][0] for r in browser.rows()]
    check(rows == ['Glimmerfrost.slave'], f'a file given after Clear is the only row: {rows}')


def check_dropped_folder(browser, slaves, archive):
    """A dropped folder is walked through its entries, given in parts, for its slaves and
    archives; a folder that cannot be read is passed over and said; a file dropped beside it is
    taken whatever its name."""
    clear(browser)
    browser.give_files([os.path.join(slaves, name) for name in
                        ('Glimmerfrost.slave', 'markup.slave', 'not-a-slave.bin')] + [archive],
                       '#dropped')
    sources = {'/Mock/b.slave': 'Glimmerfrost.slave', '/Mock/sub/c.SLAVE': 'markup.slave',
               '/Mock/A.Slave': 'markup.slave', '/Mock/\uFF5E.slave': 'Glimmerfrost.slave',
               '/Mock/\U0001F47E.slave': 'Glimmerfrost.slave', '/loose.bin': 'not-a-slave.bin',
               '/Mock/notes.txt': 'not-a-slave.bin', '/Empty/ReadMe': 'not-a-slave.bin',
               '/Mock/game.lha': os.path.basename(archive)}
    browser.script(MOCK_TREE, sources, 'tree')
    # pellmor-scan's order: a folder's files before its subfolders, names by their bytes.
    expected = ['loose.bin', 'Mock/A.Slave', 'Mock/b.slave', 'Mock/game.lha', 'Mock/\uFF5E.slave',
                'Mock/\U0001F47E.slave', 'Mock/sub/c.SLAVE']
    browser.done(len(expected))
    rows = browser.rows()
    check([r['cells'][0] for r in rows] == expected and
          rows[expected.index('Mock/game.lha')]['cells'][1] == 'Lone/Quillhaven.slave',
          f'the dropped folder\'s slaves and archives and the file beside it, in the walk '
          f'order: {rows}')
    check([r['outcome'] for r in rows] == ['not-a-slave'] + ['slave'] * 6,
          f'each dropped file is read: {[r["outcome"] for r in rows]}')
    walk = browser.script("return document.getElementById('walk').textContent")
    check('could not read 1 folder' in walk, f'the folder that could not be read is said: {walk!r}')
    clear(browser)
    browser.script(MOCK_TREE, sources, 'empty')
    walk = browser.wait("return document.getElementById('walk').textContent")
    check('No slave in the folder "Empty"' in walk,
          f'a dropped folder with no slave says so: {walk!r}')


def check_files_one_by_one(browser, args, slaves, banner):
    """A file given alone shows its report at once; the same file twice is read twice; a file
    changed since it was chosen gets the program's read failure; Clear stops a long queue; a
    name of 1.31 million letters is read like any other."""
    clear(browser)
    example = os.path.join(slaves, 'Glimmerfrost.slave')
    browser.script(LISTEN)
    browser.give_files([example])
    report = browser.report()
    check_report(report, example, args, banner)
    check(report['key'] == 'Exit key: F10', f'the heading names the exit key: {report["key"]!r}')
    check(browser.script('return announced') == ['Slave: Glimmerfrost.slave, exit key F10'],
          f'one file\'s outcome is announced: {browser.script("return announced")}')
    browser.give_files([example])
    browser.done(2)
    check([r['cells'][0] for r in browser.rows()] == ['Glimmerfrost.slave'] * 2,
          'the same file chosen twice in a row is read twice')

    clear(browser)
    changed = os.path.join(args.work, 'changed', 'changed since.slave')
    os.makedirs(os.path.dirname(changed))
    shutil.copy(example, changed)
    empty = os.path.join(args.work, 'empty', os.path.basename(changed))
    os.makedirs(os.path.dirname(empty))
    open(empty, 'wb').close()
    drop_files(browser, [example, changed], before=lambda: os.utime(changed, (0, 0)))
    reports = browser.reports(2)
    refused = reports[1]
    check(refused['text'] == "Couldn't read file changed since.slave\n\n" and
          refused['mark'] == '! Could not be read' and refused['failed'] is None,
          f'a file changed before it is read gets the program\'s read failure: {refused}')
    if refused['text'] is not None:
        check_report(refused, empty, args, banner)
    check_report(reports[0], example, args, banner)

    # Clear with hundreds of files still queued: a file given after is read as the first.
    many = os.path.join(args.work, 'many')
    os.makedirs(many)
    for k in range(600):
        shutil.copy(example, os.path.join(many, f'copy-{k:03}.slave'))
    clear(browser)
    started = browser.script('return workersStarted')
    browser.give_files(sorted(glob.glob(os.path.join(many, '*.slave'))))
    queued = browser.wait("const c = document.getElementById('counts').textContent; "
                          "return c.startsWith('600 files') && c")
    clear(browser)
    check('still to read' in queued, f'files were still queued at Clear: {queued!r}')
    browser.give_files([example])
    browser.done(1)
    check(browser.script('return workersStarted') == started + 1,
          'Clear ends the worker and starts a new one')
    check(len(browser.rows()) == 1, 'the files queued before Clear are gone')
    check_report(browser.report(), example, args, banner)

    # A name far longer than a system allows, given by a script, reaches the program whole.
    clear(browser)
    long_name = 'L' * 1310000 + '.slave'
    browser.script('''const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(arguments[0])], arguments[1]));
        document.getElementById('drop').dispatchEvent(
            new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));''',
                   list(open(example, 'rb').read()), long_name)
    report = browser.report()
    label = '\n         Slave name: '
    shown = report['text'][report['text'].find(label) + len(label):]
    check(report['outcome'] == 'slave' and long_name.startswith(report['name']) and
          len(report['name']) > 1000000 and label in report['text']
          and report['cut'] is not None and len(shown) > 1000000 and long_name.startswith(shown),
          'a name of 1.31 million letters is the heading\'s and the report\'s up to its cut: '
          f'{report["outcome"]}, {len(report["name"])}, {len(shown)}, {shown[-20:]!r}')
    # Saved under the name cut to what browsers take: 200 bytes before the extension.
    browser.script("document.querySelector('#report .actions button:nth-child(2)').click()")
    saved = os.path.join(browser.downloads, 'L' * 200 + '.txt')
    wait_for_file(saved)
    check(os.path.isfile(saved) and open(saved, 'rb').read() == report['text'].encode('utf-8'),
          f'a report of a long name is saved as 200 letters and .txt: {os.listdir(browser.downloads)}')
    check(browser.script("return document.querySelector('#report .status').textContent") ==
          'Saved as ' + 'L' * 200 + '.txt.', 'Save says what it saved')
    browser.give_files([example])
    browser.done(2)
    check_report(browser.report(1), example, args, banner)


def check_failing_workers(browser, args, slaves, banner):
    """A worker that fails while reading: its files are marked, the next worker reads the files
    after and gives the marked ones their records; one that fails while making a report: the
    report says so, and the next worker makes the next report. An exception through the
    program: a record's file is marked under its name, a report says so and its row stays; the
    stack is put back and the next report has nothing of it."""
    clear(browser)
    work = os.path.join(args.work, 'faults')
    os.makedirs(work)
    example = os.path.join(slaves, 'Glimmerfrost.slave')
    outgrowing = os.path.join(slaves, 'outgrowing-1.slave')
    for name, source in (('crash.slave', example), ('before.slave', example),
                         ('crash-in-report.slave', example), ('throws.slave', outgrowing),
                         ('throws-in-record.slave', outgrowing)):
        shutil.copy(source, os.path.join(work, name))
    started = browser.script('return workersStarted')
    browser.give_files([os.path.join(work, 'before.slave'), os.path.join(work, 'crash.slave')])
    browser.done(2)
    for place in range(2):
        report = browser.report(place)
        check(report['outcome'] == 'unreadable' and
              'its reader stopped' in (report['failed'] or ''),
              f'a file of the batch a worker failed on is marked: {report}')
    browser.give_files([example])
    browser.done(3)
    check(browser.script('return workersStarted') == started + 1, 'a failed worker is replaced')
    check_report(browser.report(2), example, args, banner)
    browser.wait("return !document.getElementById('save-tsv').disabled")
    browser.script("document.getElementById('copy-all').click()")
    lines = browser.driver.execute_async_script(CLIPBOARD).split('\n')
    check(lines[1].startswith('before.slave\t\tunreadable\t') and
          lines[2].startswith('crash.slave\t\tunreadable\t'),
          f'the marked files are exported as unreadable: {lines[1:3]}')

    clear(browser)
    started = browser.script('return workersStarted')
    browser.give_files([example, os.path.join(work, 'crash-in-report.slave')])
    browser.done(2)
    report = browser.report(1)
    check([r['outcome'] for r in browser.rows()] == ['slave', 'slave'] and
          report['outcome'] == 'unreadable' and 'its reader stopped' in (report['failed'] or ''),
          f'a worker that fails while making a report says so there, and the row stays: {report}')
    check_report(browser.report(0), example, args, banner)
    check(browser.script('return workersStarted') == started + 1,
          'the worker that failed on a report is replaced')

    clear(browser)
    browser.give_files([os.path.join(work, 'throws-in-record.slave')])
    report = browser.report()
    check(report['outcome'] == 'unreadable' and report['name'] == 'throws-in-record.slave' and
          'unexpected error' in (report['failed'] or ''),
          f'an exception through the program while it makes a record marks the file under its '
          f'name: {report}')
    browser.give_files([os.path.join(work, 'throws.slave')])
    browser.done(2)
    report = browser.report()
    check(browser.rows()[1]['outcome'] == 'slave' and report['outcome'] == 'unreadable' and
          report['name'] == 'throws.slave' and 'unexpected error' in (report['failed'] or ''),
          f'an exception through the program while it prints a report says so there, and the '
          f'row stays: {report}')
    browser.wait("return !document.getElementById('save-tsv').disabled")
    browser.script("document.getElementById('copy-all').click()")
    lines = browser.driver.execute_async_script(CLIPBOARD).split('\n')
    check(lines[1].startswith('throws-in-record.slave\t\tunreadable\t') and
          lines[2].startswith('throws.slave\t\tslave\t'),
          f'the file whose record failed is exported as unreadable, the other as a slave: '
          f'{[line[:40] for line in lines[1:3]]}')
    browser.give_files([example])
    browser.done(3)
    check_report(browser.report(2), example, args, banner)
    # Every worker starts from the same module, so every batch ends with the same stack.
    stacks = browser.script('return stackProbes')
    check(len(stacks) > 2 and len(set(stacks)) == 1,
          f'the stack is put back after an exception through the program: {set(stacks)}')


def check_large_files(browser, args, slaves, large, banner):
    """A 256 MiB file is inspected by a worker of its own, replaced after it; one larger than
    the page's memory gets the program's own allocation failure."""
    clear(browser)
    big = os.path.join(large, 'large-256MiB.slave')
    too_large = os.path.join(large, 'too-large.slave')
    started = browser.script('return workersStarted')
    browser.give_files([big, too_large])
    reports = browser.reports(2)
    check_report(reports[0], big, args, banner)
    check(reports[1]['text'] == "Couldn't allocate enough memory!\n\n" and
          reports[1]['outcome'] == 'unreadable', f'too-large.slave: {reports[1]["text"]!r}')
    check(browser.script('return workersStarted') >= started + 2,
          'each file of 64 MiB or more has a worker of its own, replaced after it')
    axe(browser, args, 'error')

    # Files the page hands over whole bound their batch: sixteen of 1.2 MB are more than one
    # batch's bytes, and a large file among small ones goes alone. Every file is still read
    # once, in the walk order.
    clear(browser)
    work = os.path.join(args.work, 'bounds')
    os.makedirs(work)
    small = os.path.join(slaves, 'Glimmerfrost.slave')
    middle = os.path.join(slaves, 'forged-exit-key.slave')
    names = [f'a-{k}.slave' for k in range(3)] + [f'b-{k:02}.slave' for k in range(16)] + \
        ['c-large.slave'] + [f'd-{k}.slave' for k in range(3)]
    for name in names:
        source = big if name.startswith('c') else middle if name.startswith('b') else small
        os.link(source, os.path.join(work, name))
    started = browser.script('return workersStarted')
    browser.give_files([os.path.join(work, name) for name in names])
    browser.done(len(names))
    check_table(browser, args, work, names, 'files handed over whole among small ones')
    check_exports(browser, args, work, names, 'files handed over whole among small ones')
    check(browser.script('return workersStarted') == started + 1,
          'the worker that read the large file among small ones is replaced after it')


def check_worker_that_cannot_start(browser, args, slaves):
    """A worker that fails before it is ready: the files given are marked at once and no other
    worker is started."""
    browser.driver.get('about:blank')
    browser.driver.get('file://' + os.path.abspath(args.page) + '#fail-start')
    browser.wait("return document.getElementById('choose') && workersStarted === 1")
    example = os.path.join(slaves, 'Glimmerfrost.slave')
    browser.give_files([example])
    report = browser.report()
    check(report['outcome'] == 'unreadable' and
          'cannot run the program' in (report['failed'] or ''),
          f'a file given where the worker cannot start is marked: {report}')
    browser.give_files([example, example])
    browser.done(3)
    check(browser.script('return workersStarted') == 1,
          'a worker that never started is not started again')
    axe(browser, args, 'error')


def drop_files(browser, paths, before=None):
    """Drops the files on the drop zone, as dragging them in does; `before` runs after they are
    chosen and before the page has them."""
    browser.give_files(paths, '#dropped')
    # The browser notes each file's time and size when the page first asks for them; only a
    # change after that is one it refuses to read.
    browser.script("return [...document.getElementById('dropped').files].map((f) => f.lastModified)")
    if before:
        before()
    browser.script('''const files = new DataTransfer();
        for (const file of document.getElementById('dropped').files) files.items.add(file);
        document.getElementById('drop').dispatchEvent(
            new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));''')


def has_alert(browser):
    from selenium.common.exceptions import NoAlertPresentException
    try:
        browser.driver.switch_to.alert
        return True
    except NoAlertPresentException:
        return False


def wait_for_file(path):
    """Waits until the download `path` is there with bytes in it that stay the same for 100 ms:
    on a loaded machine the browser can be seen to hold a saved file open still empty."""
    deadline = time.monotonic() + 30
    size = -1
    while time.monotonic() < deadline:
        now = os.path.getsize(path) if os.path.isfile(path) else -1
        if now > 0 and now == size:
            return
        size = now
        time.sleep(0.1)


def page_traffic(path):
    """The requests and host lookups in a net log that a page opened from disk made.

    A request names its initiator: none (`not an origin`) for Chromium's own, `null` for a page
    from file://. A host lookup names no initiator, only the network anonymization key of the
    page it is made for: `null` or the site of one of Chromium's own services for what Chromium
    looks up by itself at start-up, `file://` for a page from disk, its preconnects and its
    worker's requests. So only lookups keyed to `null` or to a web site are Chromium's; any
    other is counted as the page's."""
    log = json.load(open(path))
    types = {v: k for k, v in log['constants']['logEventTypes'].items()}
    requests, lookups, from_page = 0, 0, []
    for event in log['events']:
        params = event.get('params', {})
        kind = types[event['type']]
        if kind == 'URL_REQUEST_START_JOB' and 'url' in params:
            requests += 1
            if params.get('initiator') != 'not an origin':
                from_page.append(f'a request from {params.get("initiator")}: '
                                 f'{params.get("method")} {params.get("url")}')
        elif kind.startswith('HOST_RESOLVER') and 'host' in params:
            lookups += 1
            key = params.get('network_anonymization_key', '')
            if not key.startswith('null') and not key.startswith('http'):
                from_page.append(f'a host lookup for {key}: {params["host"]}')
    return requests, lookups, from_page


def check_net_log(path):
    """No request and no host lookup came from the page."""
    requests, lookups, from_page = page_traffic(path)
    check(not from_page, 'the page made no request and no host lookup: ' + '; '.join(from_page))
    print(f'net log: {requests} requests and {lookups} host lookups, all of them Chromium\'s '
          'own', flush=True)


def check_net_log_sees_a_page(work):
    """A page from disk that asks for an image is seen in the net log, by its request and by its
    host lookup, so that the log's account of the page above can be trusted."""
    probe = os.path.join(work, 'probe.html')
    with open(probe, 'w') as f:
        f.write('<!DOCTYPE html><title>probe</title><img src="https://probe.invalid/x.png">')
    browser = chromium.Browser(os.path.join(work, 'probe'))
    try:
        browser.driver.get('file://' + probe)
        browser.wait('return document.images[0].complete')
    finally:
        browser.quit()
    _, _, from_page = page_traffic(browser.net_log)
    check(any(what.startswith('a request from null') for what in from_page) and
          any(what.startswith('a host lookup for file://') for what in from_page),
          f'the net log shows the request and host lookup of a page from disk: {from_page}')


if __name__ == '__main__':
    sys.exit(main())

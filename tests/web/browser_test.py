#!/usr/bin/python3
# browser_test.py - the web page in a real headless Chromium: every report's text against the
# native program's on a UTF-8 terminal, nothing run from a file, nothing logged, nothing sent;
# the outcome marks, Copy and Save, the keyboard, a phone's width; and screenshots.
#
# Usage: browser_test.py --page PAGE --pellmor PROGRAM --make-slaves TOOL --run-on-terminal TOOL
#                        --examples DIR --work DIR --homepage URL
# Exits 77, the test's skip status, naming what is missing where the page cannot be run.
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

SKIPPED = 77
REPORT_LIMIT = 1 << 20
RUNNER_FAILED = 125
OUTCOMES = {0: 'reported', 1: 'not-a-slave', 2: 'unreadable'}
MiB = 1 << 20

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
    command = [args.run_on_terminal, str(limit or 0), args.pellmor, os.path.basename(path)]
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


def check_report(report, path, args, banner):
    name = os.path.basename(path)
    limit = REPORT_LIMIT + len(banner) + 16 if report['cut'] is not None else None
    output, status = native(args, path, limit)
    check(output.startswith(banner), f'{name!r}: the native program starts with the banner')
    expected = output[len(banner):]
    shown = report['text'].encode('utf-8')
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
    # The heading shows the name as the report's Slave name line does, with no raw control.
    check(control_free(report['name']), f'{name!r}: the heading holds no control character')
    line = [l for l in report['text'].split('\n') if l.startswith('         Slave name: ')]
    if line:
        check(line[0][len('         Slave name: '):] == report['name'],
              f'{name!r}: heading name {report["name"]!r} as in the report')
    exit_lines = [l for l in report['text'].split('\n') if l.startswith('           Exit key: ')]
    check(report['exitKey'] == exit_lines[-1:], f'{name!r}: the Exit key line is emphasised')
    return False


def main():
    parser = argparse.ArgumentParser()
    for option in ('page', 'pellmor', 'make-slaves', 'run-on-terminal', 'examples', 'work',
                   'homepage'):
        parser.add_argument('--' + option, required=True)
    args = parser.parse_args()
    reason = chromium.missing()
    if reason is None and not os.path.isfile(args.page):
        reason = f'finds no page at {args.page} (the web build needs Debian\'s emscripten)'
    if reason is not None:
        print('SKIPPED: the browser test ' + reason)
        return SKIPPED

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


def run(browser, args, slaves, large, banner):
    browser.load(args.page)
    check(browser.script("return document.getElementById('banner').textContent") ==
          banner.decode().rstrip('\n'), 'the banner is the program\'s')

    link = browser.script("return document.querySelector('footer a').getAttribute('href')")
    check(args.homepage and link == args.homepage,
          f'the footer links the home page {args.homepage!r}: {link!r}')

    # Every slave at once; a heading names its file by its place until the program names it.
    browser.script('''window.firstNames = [];
        new MutationObserver((changes) => {
          for (const change of changes) {
            for (const node of change.addedNodes) {
              firstNames.push(node.querySelector('h2 .name').textContent);
            }
          }
        }).observe(document.getElementById('reports'), {childList: true});''')
    paths = sorted(os.path.join(slaves, name) for name in os.listdir(slaves))
    browser.give_files(paths)
    reports = browser.reports(len(paths))
    check(browser.script('return firstNames') == [f'File {n}' for n in range(1, len(paths) + 1)],
          'a heading names its file by its place until the program has shown its name')
    cut_inside_letter = False
    for report, path in zip(reports, paths):
        cut_inside_letter |= check_report(report, path, args, banner)
    check(cut_inside_letter, 'a report is cut before a letter the limit falls inside')
    check(browser.script('''return document.querySelectorAll('img, svg, b, iframe').length === 0
        && document.scripts.length === 2 && document.styleSheets.length === 1'''),
          'the page holds no element made from a file')
    check(not has_alert(browser), 'no alert ran')

    # Copy and Save give the text as shown.
    text = reports[paths.index(os.path.join(slaves, 'controls.slave'))]['text']
    section = ('[...document.querySelectorAll(".report")].find(s => '
               's.querySelector("h2 .name").textContent === "controls.slave")')
    browser.driver.execute_cdp_cmd('Browser.grantPermissions', {
        'permissions': ['clipboardReadWrite', 'clipboardSanitizedWrite']})
    browser.script(f'{section}.querySelector(".actions button:first-child").click()')
    copied = browser.driver.execute_async_script(
        'navigator.clipboard.readText().then(arguments[0], e => arguments[0]("error: " + e))')
    check(copied == text, 'Copy puts the report on the clipboard')
    browser.script(f'{section}.querySelector(".actions button:last-child").click()')
    saved = os.path.join(browser.downloads, 'controls.slave.txt')
    wait_for_file(saved)
    check(os.path.isfile(saved) and open(saved, 'rb').read() == text.encode('utf-8'),
          'Save writes controls.slave.txt, the report in UTF-8')

    # Clear, then a file dropped on the drop zone.
    browser.script("document.getElementById('clear').click()")
    check(browser.script("return document.querySelectorAll('#reports .report').length") == 0,
          'Clear removes the reports')
    browser.script('''const input = document.createElement('input');
        input.type = 'file'; input.id = 'dropped'; input.hidden = true; input.multiple = true;
        document.body.append(input);''')
    example = os.path.join(slaves, 'Glimmerfrost.slave')
    drop_files(browser, [example])
    check_report(browser.reports(1)[0], example, args, banner)

    # A file changed after it was chosen gets the program's read failure; the next is read.
    browser.script("document.getElementById('clear').click()")
    changed = os.path.join(args.work, 'changed', 'changed since.slave')
    os.makedirs(os.path.dirname(changed))
    shutil.copy(example, changed)
    empty = os.path.join(args.work, 'empty', os.path.basename(changed))
    os.makedirs(os.path.dirname(empty))
    open(empty, 'wb').close()
    browser.script('''window.announced = [];
        const live = document.getElementById('announce');
        new MutationObserver(() => announced.push(live.textContent)).observe(live,
            {childList: true, characterData: true, subtree: true});''')
    drop_files(browser, [example, changed, example], before=lambda: os.utime(changed, (0, 0)))
    reports = browser.reports(3)
    refused = reports[1]
    check(refused['text'] == "Couldn't read file changed since.slave\n\n" and
          refused['mark'] == '! Could not be read' and refused['failed'] is None,
          f'a file changed before it is read gets the program\'s read failure: {refused}')
    if refused['text'] is not None:
        check_report(refused, empty, args, banner)
    check('Could not be read: changed since.slave' in browser.script('return announced'),
          'the live region announces the file that could not be read')
    for report in (reports[0], reports[2]):
        check_report(report, example, args, banner)

    # Keyboard alone: the drop zone and the buttons are reached with Tab, in order.
    from selenium.webdriver.common.keys import Keys
    browser.script('document.activeElement.blur(); window.getSelection().removeAllRanges();')
    order = []
    for _ in range(4):
        browser.driver.switch_to.active_element.send_keys(Keys.TAB)
        order.append(browser.script('return document.activeElement.id || '
                                    'document.activeElement.tagName'))
    check(order[:3] == ['drop', 'choose', 'clear'], f'Tab reaches {order}')

    # Screenshots with the example's report, and no sideways scroll at a phone's width.
    shots = os.path.join(args.work, 'screenshots')
    os.makedirs(shots, exist_ok=True)
    browser.script('document.activeElement.blur(); window.scrollTo(0, 0);')
    browser.driver.set_window_size(1280, 1100)
    browser.driver.save_screenshot(os.path.join(shots, 'desktop.png'))
    browser.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': 360, 'height': 780, 'deviceScaleFactor': 2, 'mobile': True})
    check(browser.script('return document.documentElement.scrollWidth <= window.innerWidth'),
          'no sideways scroll at 360 px')
    browser.driver.save_screenshot(os.path.join(shots, 'phone.png'))
    browser.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    # A 256 MiB file is inspected; one larger than the page's memory fails to be allocated.
    browser.script("document.getElementById('clear').click()")
    big = os.path.join(large, 'large-256MiB.slave')
    too_large = os.path.join(large, 'too-large.slave')
    browser.give_files([big, too_large])
    reports = browser.reports(2)
    check_report(reports[0], big, args, banner)
    check(reports[1]['text'] == "Couldn't allocate enough memory!\n\n" and
          reports[1]['outcome'] == 'unreadable', f'too-large.slave: {reports[1]["text"]!r}')

    logs = browser.driver.get_log('browser')
    check(logs == [], 'the page and its worker logged nothing: ' + json.dumps(logs))


def drop_files(browser, paths, before=None):
    """Drops the files on the drop zone, as dragging them in does; `before` runs after they are
    chosen and before the page has them."""
    browser.give_files(paths, '#dropped')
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
    deadline = time.monotonic() + 30
    while not os.path.isfile(path) and time.monotonic() < deadline:
        time.sleep(0.05)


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

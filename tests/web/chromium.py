# chromium.py - the page in Debian's headless Chromium through WebDriver, for the browser test
# and the page's timings: starting the browser with nothing let out of the machine, loading the
# page, giving it files and waiting for their reports.
import os
import shutil
import tempfile
import time

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'

# How long a page may take to start or a report to come before the wait fails.
WAIT_SECONDS = 120


def missing():
    """Why the page cannot be run here, or None: Debian's chromium, chromium-driver and
    python3-selenium, the module of the python3 this runs under."""
    lacking = [package for path, package in ((CHROMIUM, 'chromium'),
                                              (CHROMEDRIVER, 'chromium-driver'))
               if not os.access(path, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        lacking.append('python3-selenium')
    if lacking:
        return 'needs Debian\'s ' + ', '.join(lacking) + ' (apt-get install ' + ' '.join(lacking) + ')'
    return None


class Browser:
    """A headless Chromium with its own profile; its net log, downloads and the profile are in
    `work`. Host names resolve to nothing, so that no request could leave the machine."""

    def __init__(self, work, width=1280, height=900):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        os.makedirs(work, exist_ok=True)
        self.net_log = os.path.join(work, 'net-log.json')
        self.downloads = os.path.join(work, 'downloads')
        os.makedirs(self.downloads, exist_ok=True)
        self.profile = tempfile.mkdtemp(prefix='profile-', dir=work)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        arguments = [
            '--headless=new', f'--window-size={width},{height}',
            f'--user-data-dir={self.profile}', f'--log-net-log={self.net_log}',
            '--host-resolver-rules=MAP * ~NOTFOUND', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--disable-default-apps', '--disable-extensions', '--hide-scrollbars',
        ]
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            arguments.append('--no-sandbox')
        for argument in arguments:
            options.add_argument(argument)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': self.downloads})

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def load(self, page):
        """Opens the page from disk and waits until it is ready to read files; returns the
        milliseconds from the start of the navigation to that moment."""
        self.driver.get('file://' + os.path.abspath(page))
        return self.wait(
            "const m = performance.getEntriesByName('pellmor-ready')[0]; return m && m.startTime;")

    def wait(self, code, *args):
        """Runs `code` until it returns something true, and returns that."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            result = self.script(code, *args)
            if result:
                return result
            if time.monotonic() > deadline:
                raise TimeoutError('waited in vain for: ' + code)
            time.sleep(0.02)

    def give_files(self, paths, selector='#files'):
        """Sets the files of the file input, as choosing them does, or its folder where the input
        takes folders. Through the DevTools protocol, since WebDriver's send_keys splits names at
        line feeds."""
        document = self.driver.execute_cdp_cmd('DOM.getDocument', {})
        node = self.driver.execute_cdp_cmd(
            'DOM.querySelector', {'nodeId': document['root']['nodeId'], 'selector': selector})
        self.driver.execute_cdp_cmd('DOM.setFileInputFiles',
                                    {'nodeId': node['nodeId'], 'files': list(paths)})

    def done(self, count):
        """Waits until the page's table holds `count` files and none is left to read."""
        return self.wait('''
            const counts = document.getElementById('counts').textContent;
            return counts.startsWith(arguments[0] + (arguments[0] === 1 ? ' file:' : ' files:'))
                && !counts.includes('still to read') && counts;''', count)

    def rows(self):
        """Every row of the table, page by page in the order shown: its outcome and its cells."""
        self.script("while (!document.getElementById('previous').disabled) "
                    "document.getElementById('previous').click();")
        rows = []
        while True:
            rows += self.script('''return [...document.querySelectorAll('#table tbody tr')].map(
                r => ({outcome: r.dataset.outcome, cells: [...r.cells].map(c => c.textContent)}));''')
            if self.script("return document.getElementById('next').disabled"):
                break
            self.script("document.getElementById('next').click()")
        self.script("while (!document.getElementById('previous').disabled) "
                    "document.getElementById('previous').click();")
        return rows

    def open_report(self, place):
        """Opens the report of the row at `place` in the order shown, by clicking it, and waits
        until the worker has made it. Its text is left in the page: a text fetched from it
        stays in the page's heap."""
        self.script('''const next = document.getElementById('next');
            const previous = document.getElementById('previous');
            while (!previous.disabled) previous.click();
            for (let k = 0; k < Math.floor(arguments[0] / 100); k++) next.click();
            document.querySelector('#table tbody').rows[arguments[0] % 100].cells[0].click();''',
                    place)
        self.wait('''const s = document.getElementById('report');
            return !s.hidden && s.getAttribute('aria-busy') !== 'true';''')

    def report(self, place=None):
        """Opens the report of the row at `place` as open_report does, unless it is None, and
        returns the report shown as a dict once the worker has made it."""
        if place is not None:
            self.open_report(place)
        return self.wait('''
            const s = document.getElementById('report');
            if (s.hidden || s.getAttribute('aria-busy') === 'true') return null;
            const pre = s.querySelector('pre');
            return {
              outcome: s.dataset.outcome,
              mark: s.querySelector('h2 .outcome').textContent,
              name: s.querySelector('h2 .name').textContent,
              key: s.querySelector('h2 .key') ? s.querySelector('h2 .key').textContent : null,
              text: pre ? pre.textContent : null,
              exitKey: [...s.querySelectorAll('pre strong.exit-key')].map(e => e.textContent),
              cut: s.querySelector('.cut') ? s.querySelector('.cut').textContent : null,
              failed: s.querySelector('.failed') ? s.querySelector('.failed').textContent : null,
            };''')

    def reports(self, count):
        """Waits until the table holds `count` files, all read, and returns each one's report in
        the order shown."""
        self.done(count)
        return [self.report(k) for k in range(count)]

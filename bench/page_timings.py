#!/usr/bin/python3
# page_timings.py - the web page's times in headless Chromium, for the benchmark: its start-up
# (from the start of the navigation to the page ready to read files) and, for each file given,
# the time from the file chosen to its report on the screen. Prints one line per measure: its
# name and the median in milliseconds of the runs.
#
# Usage: page_timings.py --page PAGE [--runs N] FILE...
# Exits 77, naming what is missing, where the page cannot be run.
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import chromium  # noqa: E402

# Notes when the file is chosen, before the page's own handler sees it, and when a report's
# text is first on the screen: the frame after it joined the page.
OBSERVE = '''
window.timing = {};
document.addEventListener('change', () => { timing.chosen = performance.now(); }, true);
new MutationObserver(() => {
  if (document.querySelector('#reports pre') && !timing.added) {
    timing.added = true;
    requestAnimationFrame(() => { timing.shown = performance.now(); });
  }
}).observe(document.getElementById('reports'), {childList: true, subtree: true});
'''


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('files', nargs='+')
    args = parser.parse_args()
    reason = chromium.missing()
    if reason is None and not os.path.isfile(args.page):
        reason = 'finds no page at ' + args.page
    if reason is not None:
        print('page_timings.py ' + reason)
        return 77
    with tempfile.TemporaryDirectory(prefix='pellmor-page-') as work:
        browser = chromium.Browser(work)
        try:
            startup = [browser.load(args.page) for _ in range(args.runs)]
            print(f'start-up {statistics.median(startup):.1f}')
            for path in args.files:
                times = []
                for _ in range(args.runs):
                    browser.load(args.page)
                    browser.script(OBSERVE)
                    browser.give_files([os.path.abspath(path)])
                    shown = browser.wait('return timing.shown')
                    times.append(shown - browser.script('return timing.chosen'))
                print(f'{os.path.basename(path)} {statistics.median(times):.1f}')
        finally:
            browser.quit()
    return 0


if __name__ == '__main__':
    sys.exit(main())

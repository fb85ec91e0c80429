#!/usr/bin/python3
# page_timings.py - the web page's times in headless Chromium, for the benchmark: its start-up
# (from the start of the navigation to the page ready to read files); for each file given, the
# time from the file chosen to its report on the screen; and for a collection given at once, the
# time from the page having the files to the table complete, the main thread's long tasks after
# that moment (and the longest before it, the browser's own work on the list of files), the
# page's element count, and how long the filter and a sort take to be drawn. Prints one line per
# measure: its name and its value, the median of the runs for a time in milliseconds.
#
# Usage: page_timings.py --page PAGE [--runs N] [--collection DIR] FILE...
# Exits 77, naming what is missing, where the page cannot be run.
import argparse
import glob
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import chromium  # noqa: E402

# Notes when the files are given, before the page's own handler sees them, when a report's text
# is first on the screen (the frame after it joined the page), when the table's count first
# says that every file is read, and every long task of the main thread.
OBSERVE = '''
window.timing = {tasks: []};
new PerformanceObserver((list) => {
  for (const task of list.getEntries()) timing.tasks.push([task.startTime, task.duration]);
}).observe({type: 'longtask', buffered: true});
document.addEventListener('change', () => { timing.chosen = performance.now(); }, true);
new MutationObserver(() => {
  if (document.querySelector('#report pre') && !timing.added) {
    timing.added = true;
    requestAnimationFrame(() => { timing.shown = performance.now(); });
  }
}).observe(document.getElementById('report'), {childList: true, subtree: true});
new MutationObserver(() => {
  const counts = document.getElementById('counts').textContent;
  if (counts.startsWith(arguments[0] + ' files:') && !counts.includes('still') && !timing.full) {
    timing.full = true;
    requestAnimationFrame(() => { timing.table = performance.now(); });
  }
}).observe(document.getElementById('counts'), {childList: true, characterData: true,
                                               subtree: true});
'''

# The time from a change to the filter or the sort to the next frame.
ANSWER = '''const done = arguments[arguments.length - 1];
const start = performance.now();
if (arguments[0] === 'filter') {
  const filter = document.getElementById('filter');
  filter.value = arguments[1];
  filter.dispatchEvent(new Event('input'));
} else {
  document.querySelector('#table th:nth-child(' + arguments[1] + ')').click();
}
requestAnimationFrame(() => done(performance.now() - start));'''


def collection_measures(browser, page, files):
    browser.load(page)
    browser.script(OBSERVE, len(files))
    browser.give_files(files)
    table = browser.wait('return timing.table')
    chosen = browser.script('return timing.chosen')
    tasks = browser.script('return timing.tasks')
    after = [duration for start, duration in tasks if start >= chosen]
    before = [duration for start, duration in tasks if start < chosen]
    if os.environ.get('PELLMOR_PAGE_TASKS'):
        print('long tasks (start from the files given, duration):',
              [(round(start - chosen), round(duration)) for start, duration in tasks],
              file=sys.stderr)
    return {
        'table-complete': table - chosen,
        'long-tasks-after-over-100ms': len([d for d in after if d > 100]),
        'longest-task-after': max(after, default=0),
        'longest-task-before': max(before, default=0),
        'elements': browser.script("return document.getElementsByTagName('*').length"),
        'tab-stops': browser.script('''return [...document.querySelectorAll(
            'a, button, input, [tabindex]')].filter((e) => e.tabIndex >= 0 &&
            !e.disabled && !e.hidden && e.offsetParent !== null).length'''),
        'filter': browser.driver.execute_async_script(ANSWER, 'filter', 'Game1'),
        'unfilter': browser.driver.execute_async_script(ANSWER, 'filter', ''),
        'sort-by-title': browser.driver.execute_async_script(ANSWER, 'sort', 4),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--collection')
    parser.add_argument('files', nargs='*')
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
                    browser.script(OBSERVE, 0)
                    browser.give_files([os.path.abspath(path)])
                    shown = browser.wait('return timing.shown')
                    times.append(shown - browser.script('return timing.chosen'))
                print(f'{os.path.basename(path)} {statistics.median(times):.1f}')
            if args.collection:
                files = sorted(glob.glob(os.path.join(os.path.abspath(args.collection), '*')))
                runs = [collection_measures(browser, args.page, files) for _ in range(args.runs)]
                print(f'collection-files {len(files)}')
                for measure in runs[0]:
                    print(f'{measure} {statistics.median(run[measure] for run in runs):.1f}')
        finally:
            browser.quit()
    return 0


if __name__ == '__main__':
    sys.exit(main())

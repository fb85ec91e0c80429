// page.js - the page's one script: carries the chosen files to the worker, which runs the
// program, and shows each report's text as the program printed it.
'use strict';

const OUTCOMES = [
  {outcome: 'reported', mark: '\u2714', label: 'Slave'},
  {outcome: 'not-a-slave', mark: '\u2716', label: 'Not a slave'},
  {outcome: 'unreadable', mark: '!', label: 'Could not be read'},
];
const EXIT_KEY = '           Exit key: ';
const FAILED = 'This page could not read the file: an unexpected error stopped the program.';
const STOPPED = 'This page could not read the file: its reader stopped with an error.';

const $ = (id) => document.getElementById(id);
const reports = $('reports');
const waiting = new Map();
let nextId = 0;

const workerSource = new Blob([$('pellmor-worker').textContent], {type: 'text/javascript'});
let worker = startWorker();
// Set when the worker failed before it was ready: this browser cannot run the program.
let cannotStart = false;

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// Until the program has shown a file's name, its heading names it by its place on the page.
function inspectFiles(files) {
  for (const file of files) {
    const id = nextId++;
    const section = element('section', 'report');
    section.dataset.outcome = 'reading';
    const heading = element('h2');
    heading.append(element('span', 'outcome', 'Reading\u2026'), ' ',
        element('span', 'name', 'File ' + (reports.children.length + 1)));
    section.append(heading);
    reports.append(section);
    waiting.set(id, {section, file});
    if (cannotStart) showFailure(id, undefined, STOPPED);
    else worker.postMessage({id, file});
  }
}

// The report's text, with the exit key's line emphasised: the last line that starts so.
function reportText(text) {
  const pre = element('pre', 'text');
  pre.tabIndex = 0;
  const after = text.lastIndexOf('\n' + EXIT_KEY);
  const start = after >= 0 ? after + 1 : text.startsWith(EXIT_KEY) ? 0 : -1;
  if (start < 0) {
    pre.textContent = text;
    return pre;
  }
  let end = text.indexOf('\n', start);
  if (end < 0) end = text.length;
  pre.append(text.slice(0, start), element('strong', 'exit-key', text.slice(start, end)),
      text.slice(end));
  return pre;
}

function flash(button, text) {
  const label = button.textContent;
  button.textContent = text;
  setTimeout(() => { button.textContent = label; }, 1500);
}

async function copy(text, button) {
  // The Clipboard API needs a secure context; a page served over plain http copies through a
  // selected text instead.
  if (window.isSecureContext && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
      flash(button, 'Copied');
      return;
    } catch (error) {
      // fall through to the selection
    }
  }
  const area = element('textarea', 'offscreen');
  area.value = text;
  document.body.append(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  button.focus();
  flash(button, copied ? 'Copied' : 'Copy failed');
}

function save(text, name) {
  const url = URL.createObjectURL(new Blob([text], {type: 'text/plain;charset=utf-8'}));
  const link = element('a');
  link.href = url;
  link.download = name + '.txt';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function showReport(message) {
  const job = waiting.get(message.id);
  if (!job) return;
  waiting.delete(message.id);
  const {section, file} = job;
  const outcome = OUTCOMES[message.status] || OUTCOMES[2];
  section.dataset.outcome = outcome.outcome;
  const heading = section.querySelector('h2');
  heading.replaceChildren(element('span', 'outcome', outcome.mark + ' ' + outcome.label),
      ' ', element('span', 'name', message.name));
  section.append(reportText(message.text));
  if (message.cut) {
    section.append(element('p', 'cut',
        'The rest of this report was left out here; the command-line program prints it all.'));
  }
  const actions = element('div', 'actions');
  const copyButton = element('button', '', 'Copy');
  copyButton.type = 'button';
  copyButton.addEventListener('click', () => copy(message.text, copyButton));
  const saveButton = element('button', '', 'Save');
  saveButton.type = 'button';
  saveButton.addEventListener('click', () => save(message.text, file.name));
  actions.append(copyButton, saveButton);
  section.append(actions);
  $('announce').textContent = outcome.label + ': ' + message.name;
}

// A file the page itself could not read, so that the program never saw it: the heading says so,
// with the name as the program shows it when it came that far.
function showFailure(id, name, note) {
  const job = waiting.get(id);
  if (!job) return;
  waiting.delete(id);
  const outcome = OUTCOMES[2];
  job.section.dataset.outcome = outcome.outcome;
  const heading = job.section.querySelector('h2');
  if (name !== undefined) heading.querySelector('.name').textContent = name;
  heading.querySelector('.outcome').textContent = outcome.mark + ' ' + outcome.label;
  job.section.append(element('p', 'failed', note));
  $('announce').textContent = outcome.label + ': ' + heading.querySelector('.name').textContent;
}

function startWorker() {
  const started = new Worker(URL.createObjectURL(workerSource));
  let ready = false;
  started.onmessage = (event) => {
    const message = event.data;
    if (message.kind === 'ready') {
      ready = true;
      $('banner').textContent = message.banner.trimEnd();
      performance.mark('pellmor-ready');
    } else if (message.kind === 'report') {
      showReport(message);
    } else if (message.kind === 'failed') {
      showFailure(message.id, message.name, FAILED);
    }
  };
  // A worker that fails outside a file's reading may not answer again: the files it held are
  // marked, and a new worker reads the files given after, unless this one never started.
  started.onerror = () => {
    for (const id of [...waiting.keys()]) showFailure(id, undefined, STOPPED);
    started.terminate();
    if (ready) worker = startWorker();
    else cannotStart = true;
  };
  return started;
}

const input = $('files');
const drop = $('drop');
$('choose').addEventListener('click', () => input.click());
input.addEventListener('change', () => {
  inspectFiles(input.files);
  input.value = '';
});
$('clear').addEventListener('click', () => {
  reports.replaceChildren();
  waiting.clear();
  $('announce').textContent = 'Reports cleared';
});
drop.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    input.click();
  }
});
drop.addEventListener('click', () => input.click());
// A file dropped anywhere is inspected, never opened by the browser in place of the page.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', () => drop.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  inspectFiles(event.dataTransfer.files);
});

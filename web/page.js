// page.js - the page's one script: carries the chosen files to the worker, which runs the
// program, and shows each report's text as the program printed it.
'use strict';

const OUTCOMES = [
  {outcome: 'reported', mark: '\u2714', label: 'Slave'},
  {outcome: 'not-a-slave', mark: '\u2716', label: 'Not a slave'},
  {outcome: 'unreadable', mark: '!', label: 'Could not be read'},
];
const EXIT_KEY = '           Exit key: ';

const $ = (id) => document.getElementById(id);
const reports = $('reports');
const waiting = new Map();
let nextId = 0;

const workerSource = new Blob([$('pellmor-worker').textContent], {type: 'text/javascript'});
const worker = new Worker(URL.createObjectURL(workerSource));

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function inspectFiles(files) {
  for (const file of files) {
    const id = nextId++;
    const section = element('section', 'report');
    section.dataset.outcome = 'reading';
    const heading = element('h2');
    heading.append(element('span', 'outcome', 'Reading\u2026'), ' ', element('span', 'name', file.name));
    section.append(heading);
    reports.append(section);
    waiting.set(id, {section, file});
    worker.postMessage({id, file});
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

worker.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'ready') {
    $('banner').textContent = message.banner.trimEnd();
    performance.mark('pellmor-ready');
  } else if (message.kind === 'report') {
    showReport(message);
  }
};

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

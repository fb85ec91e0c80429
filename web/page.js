// page.js - the page's one script: keeps the files given and their records, hands the worker,
// which runs the program, a few files at a time, and shows the table of records and the report
// of a row when it is opened. Every value shown and exported comes from the program.
'use strict';

const OUTCOMES = [
  {outcome: 'slave', mark: '\u2714', label: 'Slave', counted: ['slave', 'slaves']},
  {outcome: 'not-a-slave', mark: '\u2716', label: 'Not a slave',
    counted: ['not a slave', 'not slaves']},
  {outcome: 'unreadable', mark: '!', label: 'Could not be read',
    counted: ['could not be read', 'could not be read']},
];
const UNREADABLE = 2;
// The table's columns, in the order of the record's default fields.
const COLUMNS = [
  {label: 'Path', field: 'path'}, {label: 'Member', field: 'member'},
  {label: 'Outcome', field: 'outcome'},
  {label: 'Exit key', field: 'exit_key'}, {label: 'Title', field: 'title'},
  {label: 'Version string', field: 'version_string'},
  {label: 'Quandel version', field: 'quandel_version'},
  {label: 'Kickstart names', field: 'kickstart_names'},
];
const MEMBER_COLUMN = 1;
const OUTCOME_COLUMN = 2;
const EXIT_KEY_COLUMN = 3;
const PAGE_ROWS = 100;
// A batch is at most this many files and bytes; a file this large or larger goes alone, and
// the worker that read it is replaced, so that the memory it grew to is given back.
const BATCH_FILES = 64;
const BATCH_BYTES = 16 << 20;
const LARGE_FILE = 64 << 20;
// The page reads a file up to this size itself and hands the worker its bytes: handing over a
// File, or asking one its size, makes the main thread wait on the browser for each file.
const READ_IN_PAGE = 256 << 10;
// One batch is read while the worker runs the program on another.
const BATCHES_IN_FLIGHT = 2;
// Browsers refuse to save under a longer name: this many bytes of UTF-8 before the extension.
const SAVE_NAME_BYTES = 200;
const FAILED = 'This page could not read the file: an unexpected error stopped the program.';
const STOPPED = 'This page could not read the file: its reader stopped with an error.';
const CANNOT_START = 'This page could not read the file: this browser cannot run the program.';

const $ = (id) => document.getElementById(id);
const table = $('table');
const tbody = table.tBodies[0];

// Every file given, in the walk order; `queue` and each batch in flight hold places in it. A
// file's row is the file itself, and once it is read as an archive, one row a record of the
// archive: the rows are entries' `members`, which hold the archive's `place` and their own
// `member`, their place among its rows.
let entries = [];
let queue = [];
let inFlight = [];
let batchesMade = 0;
// The rows shown, as places in `rows`, every row in the walk order.
let rows = [];
let view = [];
let viewStale = true;
let sortColumn = -1;
let sortDescending = false;
let filterText = '';
let pageStart = 0;
// The grid's one tab stop: a row of the shown page (0 is the headings) and a column.
let focusRow = 0;
let focusColumn = 0;
let renderWanted = false;
let drawnRows = '';
let announceWhenDone = false;
// The row whose report is shown, or asked of the worker: the one report the page holds, since a
// crafted slave's report is as long as the page lets it be, and a folder holds thousands. It is
// made when its row opens, by inspecting the file again, and dropped when another opens.
let openedEntry = null;
let reportWanted = false;
let reportBatch = 0;
// Clear starts a new generation: a dropped folder's walk that began before it gives nothing.
let generation = 0;
// What each export holds before and after its records, as the program's writers write them.
let frames = null;

const compiled = unpacked('pellmor-wasm').then((bytes) => WebAssembly.compile(bytes));
const workerSource = unpacked('pellmor-worker').then((bytes) =>
  URL.createObjectURL(new Blob([bytes], {type: 'text/javascript'})));
let current = null;
// Set when a worker failed before it was ready: this browser cannot run the program.
let cannotStart = false;

// The bytes of a text block of the page: gzip in base64.
function unpacked(id) {
  const binary = atob($(id).textContent);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(text, action) {
  const node = element('button', '', text);
  node.type = 'button';
  node.addEventListener('click', action);
  return node;
}

// --- The worker --------------------------------------------------------------------------

// A worker starts once its script and the compiled module are there; until then `current` is
// a state without a worker, whose files wait in the queue.
function startWorker() {
  const state = {worker: null, ready: false, retire: false};
  current = state;
  Promise.all([workerSource, compiled]).then(([source, module]) => {
    if (current === state) runWorker(state, source, module);
  }, () => workerFailed(state));
}

function runWorker(state, source, module) {
  const worker = new Worker(source);
  state.worker = worker;
  worker.postMessage({kind: 'start', module});
  worker.onmessage = (event) => {
    if (current !== state) return;
    const message = event.data;
    if (message.kind === 'ready') {
      state.ready = true;
      frames = message.frames;
      $('banner').textContent = message.banner.trimEnd();
      performance.mark('pellmor-ready');
      sendBatches();
    } else if (message.kind === 'results') {
      for (const result of message.results) {
        if (!result.report) finish(result);
        else if (message.number === reportBatch) {
          showReport(openedEntry, result.failed ? {failed: FAILED} : result);
        }
      }
      inFlight = inFlight.filter((batch) => batch.number !== message.number);
      if (!state.retire) sendBatches();
      else if (inFlight.length === 0) replaceWorker();
      batchDone();
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (current === state) workerFailed(state);
  };
}

// A worker that fails outside a file's reading may not answer again: the files it held are
// marked, and a new worker reads the files given after, unless this one never started.
function workerFailed(state) {
  if (state.worker) state.worker.terminate();
  if (inFlight.length > 0) {
    const unread = inFlight.flatMap((batch) => batch.places)
        .filter((place) => entries[place].status === 'reading');
    for (const place of unread) {
      fail(place, state.ready ? STOPPED : CANNOT_START);
      entries[place].unread = true;
    }
    // The next worker makes their records, as of files that could not be read.
    if (state.ready) queue.unshift(...unread);
    if (inFlight.some((batch) => batch.number === reportBatch)) {
      showReport(openedEntry, {failed: state.ready ? STOPPED : CANNOT_START});
    }
    inFlight = [];
  }
  if (state.ready) {
    startWorker();
  } else {
    cannotStart = true;
    current = null;
    for (const place of queue) fail(place, CANNOT_START);
    queue = [];
  }
  batchDone();
}

function replaceWorker() {
  if (current && current.worker) current.worker.terminate();
  inFlight = [];
  startWorker();
}

// Batches are taken from the queue while the worker is ready and is not to be replaced; the
// report of the row opened goes before them, a batch of its own.
function sendBatches() {
  const room = () => current && current.ready && !current.retire &&
      inFlight.length < BATCHES_IN_FLIGHT;
  if (reportWanted && room()) {
    reportWanted = false;
    const batch = {number: ++batchesMade, places: [openedEntry.place], report: true,
      member: openedEntry.member};
    reportBatch = batch.number;
    inFlight.push(batch);
    sendBatch(batch, current);
  }
  while (room() && queue.length > 0) {
    const batch = {number: ++batchesMade, places: queue.splice(0, BATCH_FILES), report: false};
    for (const place of batch.places) {
      if (!entries[place].unread) entries[place].status = 'reading';
    }
    inFlight.push(batch);
    sendBatch(batch, current);
  }
}

// The page reads a batch's small files and hands the worker their bytes; a larger file, or one
// the browser would not read here, goes as it is. Such a file's size bounds the batch: the
// files past the bounds go back to the queue.
async function sendBatch(batch, state) {
  const contents = await Promise.all(batch.places.map((place) =>
    entries[place].unread ? null : readSmall(entries[place].file)));
  if (current !== state || !inFlight.includes(batch)) return;
  const jobs = [];
  const transfer = [];
  let bytes = 0;
  for (const [k, place] of batch.places.entries()) {
    const entry = entries[place];
    const size = contents[k] ? contents[k].byteLength : entry.file.size;
    if (jobs.length > 0 && (size >= LARGE_FILE || bytes + size > BATCH_BYTES)) break;
    bytes += size;
    const job = {id: place, name: entry.file.name, size, path: entry.path, first: place === 0,
      unread: entry.unread, report: batch.report, member: batch.member};
    if (contents[k]) {
      job.bytes = contents[k];
      transfer.push(contents[k]);
    } else {
      job.file = entry.file;
    }
    jobs.push(job);
    if (size >= LARGE_FILE) break;
  }
  const rest = batch.places.splice(jobs.length);
  for (const place of rest) {
    if (entries[place].status === 'reading') entries[place].status = 'queued';
  }
  queue.unshift(...rest);
  if (bytes >= LARGE_FILE) state.retire = true;
  state.worker.postMessage({kind: 'batch', number: batch.number, jobs}, transfer);
}

// A file's bytes, or null for a file larger than the page reads itself or one the browser
// would not read. Read as a stream, since a File's size costs a wait on the browser.
async function readSmall(file) {
  const reader = file.stream().getReader();
  const parts = [];
  let length = 0;
  try {
    for (let part = await reader.read(); !part.done; part = await reader.read()) {
      length += part.value.byteLength;
      if (length > READ_IN_PAGE) {
        reader.cancel().catch(() => {});
        return null;
      }
      parts.push(part.value);
    }
  } catch (error) {
    return null;
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes.buffer;
}

function finish(result) {
  const entry = entries[result.id];
  if (!entry) return;
  if (entry.unread) {
    entry.unread = false;
    take(entry, result);
    settled(entry);
    return;
  }
  if (entry.status !== 'reading') return;
  take(entry, result);
  if (result.failed) {
    fail(result.id, FAILED, result.name);
    return;
  }
  entry.name = result.name;
  if (result.archive) {
    entry.members = result.records.map((record, member) => ({place: entry.place, member,
      file: entry.file, path: entry.path, status: statusOf(record), cells: record.cells,
      rows: record.rows, name: memberName(result.name, record), search: '', version: 0}));
  }
  entry.status = statusOf(result.records[0]);
  settled(entry);
}

// A file's first record, which is its only one unless it was read as an archive.
function take(entry, result) {
  const record = result.records ? result.records[0] : {cells: null, rows: null};
  entry.cells = record.cells;
  entry.rows = record.rows;
  entry.values = undefined;
}

function statusOf(record) {
  return OUTCOMES[record.outcome] ? record.outcome : UNREADABLE;
}

// An archive's row is named by the archive's path and its member, as pellmor-scan names a
// member it could not read.
function memberName(name, record) {
  const member = record.cells[MEMBER_COLUMN];
  return member ? name + ': ' + member : name;
}

// A file's rows: its own, or its archive's.
function rowsOf(entry) {
  return entry.members || [entry];
}

// A file the page itself could not read, so that the program never saw it: its row says so,
// with the name as the program shows it when it came that far.
function fail(place, note, name) {
  const entry = entries[place];
  entry.status = 'failed';
  entry.note = note;
  if (name !== undefined) entry.name = name;
  settled(entry);
}

function settled(entry) {
  for (const row of rowsOf(entry)) {
    row.version++;
    // The filter finds a row by what its cells show ("Not a slave") and by the values as the
    // exports write them, which differ only in the outcome ("not-a-slave").
    const outcome = outcomeOf(row);
    const texts = [row.name, ...COLUMNS.map((column, k) => cellText(row, k)),
      outcome ? outcome.outcome : ''];
    row.search = texts.join('\n').toLowerCase();
  }
  viewStale = true;
  render();
  // An archive given alone opens its report where it has one row.
  if (entry.openWhenDone && rowsOf(entry).length === 1) openReport(rowsOf(entry)[0], false);
}

// Whether files given are still to be read; a report asked for is none of them.
function reading() {
  return queue.length > 0 || inFlight.some((batch) => !batch.report);
}

// Once every file given is read, the count is announced, once.
function batchDone() {
  if (reading()) return;
  if (announceWhenDone) {
    announceWhenDone = false;
    const every = entries.flatMap(rowsOf);
    $('announce').textContent = every.length === 1 ? oneText(every[0]) : countsText();
  }
  render();
}

// --- Files given --------------------------------------------------------------------------

// pellmor-scan's order: names compared by their UTF-8 bytes, which is the order of their code
// points, and a folder's files before its subfolders.
function walkOrder(a, b) {
  const left = a.parts;
  const right = b.parts;
  for (let i = 0; i < left.length && i < right.length; i++) {
    if (left[i] === right[i]) continue;
    const leftIsFile = i === left.length - 1;
    const rightIsFile = i === right.length - 1;
    if (leftIsFile !== rightIsFile) return leftIsFile ? -1 : 1;
    return codePointOrder(left[i], right[i]);
  }
  return left.length - right.length;
}

function codePointOrder(a, b) {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const x = a.codePointAt(i);
    const y = b.codePointAt(j);
    if (x !== y) return x - y;
    i += x > 0xFFFF ? 2 : 1;
    j += y > 0xFFFF ? 2 : 1;
  }
  return (a.length - i) - (b.length - j);
}

// `given` holds {file, path}; a file given alone, not from a folder, shows its report at once.
function give(given, alone) {
  for (const item of given) item.parts = item.path.split('/');
  given.sort(walkOrder);
  for (const {file, path} of given) {
    const place = entries.length;
    entries.push({place, file, path, status: 'queued', name: undefined, cells: null,
      search: '', version: 0, openWhenDone: alone && given.length === 1});
    if (cannotStart) fail(place, CANNOT_START);
    else queue.push(place);
  }
  if (given.length > 0) {
    announceWhenDone = true;
    $('collection').hidden = false;
  }
  viewStale = true;
  sendBatches();
  batchDone();
}

// The files a folder gives: slaves, and LHA archives, whose slaves are read in place.
function isTakenName(name) {
  return /\.(slave|lha|lzh)$/i.test(name);
}

function sayWalk(text) {
  const walk = $('walk');
  walk.textContent = text;
  walk.hidden = text === '';
  if (text) $('announce').textContent = text;
}

// A chosen folder's file by its path in the folder. Chromium gives that path with each backslash
// of the file's name turned into a slash, so the parts the name became are put back as the name.
function chosenPath(file) {
  const parts = file.webkitRelativePath.split('/');
  if (parts.length < 2) return file.name;
  parts.splice(Math.max(1, parts.length - file.name.split('\\').length));
  return parts.join('/') + '/' + file.name;
}

function givenFolder(files) {
  const all = [...files];
  const slaves = all.filter((file) => isTakenName(file.name))
      .map((file) => ({file, path: chosenPath(file)}));
  const top = all.length > 0 ? all[0].webkitRelativePath.split('/')[0] : '';
  sayWalk(slaves.length > 0 ? '' : noSlaveText(top ? [top] : []));
  give(slaves, false);
}

function noSlaveText(folders) {
  return folders.length === 1 ?
    'No slave in the folder "' + folders[0] + '": no file there has a name that ends in .slave, ' +
    '.lha or .lzh.' :
    'No slave in the folders given: no file there has a name that ends in .slave, .lha or .lzh.';
}

// A dropped folder is walked through its entries; each folder answers in parts until it gives
// an empty one. A folder the browser cannot read is passed over.
async function walkDropped(items) {
  const walking = generation;
  const given = [];
  const folders = [];
  let unread = 0;
  const fileOf = (entry) => new Promise((resolve) => entry.file(resolve, () => resolve(null)));
  const readPart = (reader) => new Promise((resolve) => reader.readEntries(resolve, () => {
    unread++;
    resolve([]);
  }));
  async function walk(entry, named) {
    if (entry.isFile) {
      if (!named && !isTakenName(entry.name)) return;
      const file = await fileOf(entry);
      if (file) given.push({file, path: entry.fullPath.replace(/^\//, '')});
      else unread++;
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (let part = await readPart(reader); part.length > 0 && walking === generation;
        part = await readPart(reader)) {
        for (const child of part) await walk(child, false);
      }
    }
  }
  for (const item of items) {
    if (item.entry) {
      if (item.entry.isDirectory) folders.push(item.entry.name);
      await walk(item.entry, true);
    } else if (item.file) {
      given.push({file: item.file, path: item.file.name});
    }
  }
  if (walking !== generation) return;
  const noSlave = folders.length > 0 && !given.some((g) => g.path.includes('/'));
  const notes = [];
  if (noSlave) notes.push(noSlaveText(folders));
  if (unread > 0) notes.push(`The browser could not read ${plural(unread, 'folder or file', 'folders or files')}.`);
  sayWalk(notes.join(' '));
  give(given, folders.length === 0);
}

// --- The table ---------------------------------------------------------------------------

function plural(n, one, many) {
  return n + ' ' + (n === 1 ? one : many);
}

function outcomeOf(entry) {
  if (entry.status === 'failed') return OUTCOMES[UNREADABLE];
  return typeof entry.status === 'number' ? OUTCOMES[entry.status] : null;
}

// An archive's rows count as files, as pellmor-scan counts them.
function countsText() {
  const counts = [0, 0, 0];
  let waiting = 0;
  let files = 0;
  for (const row of entries.flatMap(rowsOf)) {
    const outcome = outcomeOf(row);
    if (outcome) counts[OUTCOMES.indexOf(outcome)]++;
    else waiting++;
    files++;
  }
  const parts = OUTCOMES.map((o, k) => counts[k] + ' ' + o.counted[counts[k] === 1 ? 0 : 1]);
  let text = plural(files, 'file', 'files') + ': ' + parts.join(', ');
  if (waiting > 0) text += '; ' + waiting + ' still to read';
  return text;
}

function oneText(entry) {
  const exitKey = entry.cells ? entry.cells[EXIT_KEY_COLUMN] : '';
  return outcomeOf(entry).label + ': ' + nameOf(entry) + (exitKey ? ', exit key ' + exitKey : '');
}

// Until the program has shown a file's name, it is named by its place.
function nameOf(entry) {
  return entry.name !== undefined ? entry.name : 'File ' + (entry.place + 1);
}

function cellText(entry, column) {
  if (column === OUTCOME_COLUMN) {
    const outcome = outcomeOf(entry);
    return outcome ? outcome.mark + ' ' + outcome.label : 'Reading\u2026';
  }
  if (entry.cells) return entry.cells[column];
  if (column === 0) return nameOf(entry);
  return '';
}

// The file's values as its JSON export holds them, read once; none while it is being read.
function valuesOf(entry) {
  if (entry.values === undefined && entry.rows) {
    const json = entry.rows.json;
    entry.values = JSON.parse(json.slice(json.indexOf('{'), json.lastIndexOf('}') + 1));
  }
  return entry.values;
}

// Two texts by their code points, which is the order of their UTF-8 bytes.
function compareTexts(a, b) {
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < x.length && i < y.length; i++) {
    const c = x[i].codePointAt(0) - y[i].codePointAt(0);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

// Two values of a field in the order of pellmor-scan's --sort: null below every value, a field
// the file lacks after every one; numbers by value, texts by their bytes, lists item by item.
function compareValues(x, y) {
  const rank = (v) => (v === undefined ? 2 : v === null ? 0 : 1);
  if (rank(x) !== rank(y) || rank(x) !== 1) return rank(x) - rank(y);
  if (typeof x === 'number' || typeof x === 'boolean') return Number(x) - Number(y);
  if (Array.isArray(x)) {
    for (let i = 0; i < x.length && i < y.length; i++) {
      const c = compareValues(x[i], y[i]);
      if (c !== 0) return c;
    }
    return x.length - y.length;
  }
  if (typeof x === 'string' && typeof y === 'string') return compareTexts(x, y);
  return compareTexts(JSON.stringify(x), JSON.stringify(y));
}

function updateView() {
  if (!viewStale) return;
  viewStale = false;
  const wanted = filterText.toLowerCase();
  rows = entries.flatMap(rowsOf);
  view = [];
  rows.forEach((row, k) => {
    if (!wanted || row.search.includes(wanted)) view.push(k);
  });
  if (sortColumn >= 0) {
    // As `pellmor-scan --sort=FIELD` (or `-FIELD`) orders the same files: a field a file lacks
    // stays last whichever way, and ties keep the walk's order.
    const field = COLUMNS[sortColumn].field;
    const keys = new Map(view.map((place) => {
      const values = valuesOf(rows[place]);
      return [place, values ? values[field] : undefined];
    }));
    const direction = sortDescending ? -1 : 1;
    view.sort((a, b) => {
      const x = keys.get(a);
      const y = keys.get(b);
      const order = compareValues(x, y);
      if (x === undefined || y === undefined) return order || a - b;
      return direction * order || a - b;
    });
  }
  if (pageStart >= view.length) pageStart = Math.max(0, view.length - 1);
  pageStart -= pageStart % PAGE_ROWS;
}

// Changes are drawn once a frame, however many results came in it.
function render() {
  if (renderWanted) return;
  renderWanted = true;
  requestAnimationFrame(draw);
}

function draw() {
  renderWanted = false;
  updateView();
  const hadFocus = table.contains(document.activeElement);
  const headings = table.tHead.rows[0];
  if (headings.cells.length === 0) {
    COLUMNS.forEach((column) => {
      const th = element('th', '', column.label);
      th.setAttribute('role', 'columnheader');
      th.scope = 'col';
      headings.append(th);
    });
  }
  COLUMNS.forEach((column, k) => {
    const th = headings.cells[k];
    if (k === sortColumn) th.setAttribute('aria-sort', sortDescending ? 'descending' : 'ascending');
    else th.removeAttribute('aria-sort');
  });
  // The rows are made again only when a row shown or the rows shown have changed: while a
  // large batch is read, most results change only the count.
  const shown = view.slice(pageStart, pageStart + PAGE_ROWS);
  const drawn = shown.map((place) => rows[place].place + '.' + rows[place].member + ':' +
    rows[place].version).join(' ');
  if (drawn !== drawnRows || tbody.rows.length !== shown.length) {
    drawnRows = drawn;
    tbody.replaceChildren(...shown.map((place, k) => rowOf(rows[place], pageStart + k)));
    headings.setAttribute('aria-rowindex', '1');
    focusRow = Math.min(focusRow, shown.length);
    table.querySelectorAll('th, td').forEach((cell) => { cell.tabIndex = -1; });
    const target = focusCell();
    target.tabIndex = 0;
    if (hadFocus) target.focus();
  }
  const rowCount = String(view.length + 1);
  if (table.getAttribute('aria-rowcount') !== rowCount) table.setAttribute('aria-rowcount', rowCount);
  $('counts').textContent = filterText ?
    `The filter keeps ${view.length} of ${plural(rows.length, 'row', 'rows')}; ${countsText()}` :
    countsText();
  const last = Math.min(pageStart + PAGE_ROWS, view.length);
  $('page-info').textContent = view.length === 0 ? 'No rows' :
    `Rows ${pageStart + 1} to ${last} of ${view.length}`;
  $('previous').disabled = pageStart === 0;
  $('next').disabled = last >= view.length;
  const ready = exportable();
  for (const id of ['save-tsv', 'save-csv', 'save-json', 'copy-all']) $(id).disabled = !ready;
}

function rowOf(entry, at) {
  const row = element('tr');
  row.setAttribute('aria-rowindex', String(at + 2));
  const outcome = outcomeOf(entry);
  row.dataset.outcome = outcome ? outcome.outcome : 'reading';
  COLUMNS.forEach((column, c) => {
    const cell = element('td', c === 0 ? 'path' : '', cellText(entry, c));
    cell.setAttribute('role', 'gridcell');
    row.append(cell);
  });
  return row;
}

function focusCell() {
  const row = focusRow === 0 ? table.tHead.rows[0] : tbody.rows[focusRow - 1];
  return row.cells[focusColumn];
}

function moveTo(row, column) {
  focusRow = row;
  focusColumn = Math.max(0, Math.min(COLUMNS.length - 1, column));
  for (const cell of table.querySelectorAll('[tabindex="0"]')) cell.tabIndex = -1;
  const target = focusCell();
  target.tabIndex = 0;
  target.focus();
}

function turnPage(by) {
  const start = pageStart + by * PAGE_ROWS;
  if (start < 0 || start >= view.length) return false;
  pageStart = start;
  draw();
  return true;
}

table.addEventListener('keydown', (event) => {
  const rowsShown = tbody.rows.length;
  let row = focusRow;
  let column = focusColumn;
  switch (event.key) {
    case 'ArrowUp':
      if (row > 1) row--;
      else if (row === 1 && turnPage(-1)) row = tbody.rows.length;
      else row = 0;
      break;
    case 'ArrowDown':
      if (row < rowsShown) row++;
      else if (turnPage(1)) row = 1;
      break;
    case 'ArrowLeft': column--; break;
    case 'ArrowRight': column++; break;
    case 'Home':
      column = 0;
      if (event.ctrlKey) row = 0;
      break;
    case 'End':
      column = COLUMNS.length - 1;
      if (event.ctrlKey) row = rowsShown;
      break;
    case 'PageDown':
      if (turnPage(1)) row = Math.min(row, tbody.rows.length);
      else row = rowsShown;
      break;
    case 'PageUp':
      if (!turnPage(-1)) row = Math.min(row, 1);
      break;
    case 'Enter':
    case ' ':
      if (row === 0) sortBy(column);
      else openReport(rows[view[pageStart + row - 1]], true);
      event.preventDefault();
      return;
    default:
      return;
  }
  event.preventDefault();
  moveTo(Math.max(0, Math.min(row, tbody.rows.length)), column);
});

table.addEventListener('click', (event) => {
  const cell = event.target.closest('th, td');
  if (!cell) return;
  const rowElement = cell.parentElement;
  const row = rowElement.parentElement === tbody ? rowElement.sectionRowIndex + 1 : 0;
  moveTo(row, cell.cellIndex);
  if (row === 0) sortBy(cell.cellIndex);
  else openReport(rows[view[pageStart + row - 1]], true);
});

function sortBy(column) {
  if (sortColumn === column) sortDescending = !sortDescending;
  else sortDescending = false;
  sortColumn = column;
  viewStale = true;
  pageStart = 0;
  draw();
}

$('filter').addEventListener('input', (event) => {
  filterText = event.target.value;
  viewStale = true;
  pageStart = 0;
  focusRow = 0;
  draw();
});
$('previous').addEventListener('click', () => turnPage(-1));
$('next').addEventListener('click', () => turnPage(1));

// --- A report -----------------------------------------------------------------------------

// The report's text, with the program's own Exit key line emphasised where it printed one
// before any cut.
function reportText(report) {
  const pre = element('pre', 'text');
  pre.tabIndex = 0;
  const {text, exitKey} = report;
  if (!exitKey) {
    pre.textContent = text;
  } else {
    pre.append(text.slice(0, exitKey.start),
        element('strong', 'exit-key', text.slice(exitKey.start, exitKey.end)),
        text.slice(exitKey.end));
  }
  return pre;
}

// Opening a row asks the worker for its report; a file the page could not have the program
// read has its note instead.
function openReport(entry, moveFocus) {
  if (!entry || !outcomeOf(entry)) return;
  openedEntry = entry;
  reportWanted = typeof entry.status === 'number';
  showReport(entry, reportWanted ? null : {failed: entry.note});
  if (moveFocus) $('report-heading').focus();
  sendBatches();
}

// The opened row's report section: its heading, and the report, its note, or, while `result`
// is null, that it is being made. A report the program could not finish is one of a file that
// could not be read.
function showReport(entry, result) {
  const section = $('report');
  const focused = section.contains(document.activeElement);
  const failed = result && result.failed;
  const outcome = !result ? outcomeOf(entry) :
    failed ? OUTCOMES[UNREADABLE] : OUTCOMES[result.status] || OUTCOMES[UNREADABLE];
  section.dataset.outcome = outcome.outcome;
  section.setAttribute('aria-busy', String(!result));
  const heading = element('h2');
  heading.id = 'report-heading';
  heading.tabIndex = -1;
  heading.append(element('span', 'outcome', outcome.mark + ' ' + outcome.label), ' ',
      element('span', 'name', nameOf(entry)));
  const exitKey = entry.cells ? entry.cells[EXIT_KEY_COLUMN] : '';
  if (exitKey) heading.append(' ', element('span', 'key', 'Exit key: ' + exitKey));
  const parts = [heading];
  if (!result) {
    parts.push(element('p', 'making', 'Reading the report\u2026'));
  } else if (failed) {
    parts.push(element('p', 'failed', failed));
  } else {
    parts.push(reportText(result));
    if (result.cut) {
      parts.push(element('p', 'cut',
          'The rest of this report was left out here; the command-line program prints it all.'));
    }
  }
  const status = element('p', 'status');
  status.setAttribute('role', 'status');
  const actions = element('div', 'actions');
  if (result && !failed) {
    const text = result.text;
    actions.append(button('Copy', () => copy(text, status)),
        button('Save', () => save(text, savedName(entry), '.txt', 'text/plain', status)));
  }
  if (entries.length > 1 || rowsOf(entries[0]).length > 1) {
    actions.append(button('Back to the table', closeReport));
  }
  parts.push(actions, status);
  section.replaceChildren(...parts);
  section.hidden = false;
  if (focused) heading.focus();
}

// A member's report is saved under the member's own name, as `lhasa x` would unpack it.
function savedName(row) {
  const member = row.member !== undefined ? row.cells[MEMBER_COLUMN] : '';
  return member ? member.split('/').pop() : row.file.name;
}

function closeReport() {
  $('report').hidden = true;
  $('report').replaceChildren();
  openedEntry = null;
  reportWanted = false;
  reportBatch = 0;
  focusCell().focus();
}

// --- Copy and Save ------------------------------------------------------------------------

async function copy(text, status) {
  // The Clipboard API needs a secure context; a page served over plain http copies through a
  // selected text instead.
  if (window.isSecureContext && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
      status.textContent = 'Copied.';
      return;
    } catch (error) {
      // fall through to the selection
    }
  }
  const focused = document.activeElement;
  const area = element('textarea', 'offscreen');
  area.value = text;
  area.setAttribute('aria-hidden', 'true');
  document.body.append(area);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch (error) {
    copied = false;
  }
  area.remove();
  if (focused) focused.focus();
  status.textContent = copied ? 'Copied.' : 'Copy failed: this browser did not let the page copy.';
}

// The name cut at the last whole letter within the bytes browsers take.
function saveName(name, extension) {
  const encoder = new TextEncoder();
  let kept = '';
  let bytes = 0;
  for (const letter of name) {
    bytes += encoder.encode(letter).length;
    if (bytes > SAVE_NAME_BYTES) break;
    kept += letter;
  }
  return (kept || 'report') + extension;
}

function save(text, name, extension, type, status) {
  const saved = saveName(name, extension);
  try {
    const url = URL.createObjectURL(new Blob([text], {type: type + ';charset=utf-8'}));
    const link = element('a');
    link.href = url;
    link.download = saved;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    status.textContent = 'Saved as ' + saved + '.';
  } catch (error) {
    status.textContent = 'Save failed: ' + error.message;
  }
}

// Every file of the table in the walk order, whatever the filter and sort, as pellmor-scan
// writes them: the writers' start, each file's line or object, and their end.
function exportable() {
  return frames !== null && entries.length > 0 && !reading() &&
    entries.every((entry) => entry.rows);
}

function exported(format) {
  const frame = frames.find((f) => f.format === format);
  return frame.start + entries.flatMap(rowsOf).map((row) => row.rows[format]).join('') +
    frame.end;
}

const EXPORT_TYPES = {tsv: 'text/tab-separated-values', csv: 'text/csv', json: 'application/json'};
for (const format of Object.keys(EXPORT_TYPES)) {
  $('save-' + format).addEventListener('click', () => {
    if (exportable()) {
      save(exported(format), 'slaves', '.' + format, EXPORT_TYPES[format], $('export-status'));
    }
  });
}
$('copy-all').addEventListener('click', () => {
  if (exportable()) copy(exported('tsv'), $('export-status'));
});

// --- Choosing, dropping and clearing ------------------------------------------------------

const input = $('files');
const folderInput = $('folder');
const drop = $('drop');
$('choose').addEventListener('click', () => input.click());
input.addEventListener('change', () => {
  sayWalk('');
  const files = [...input.files];
  give(files.map((file) => ({file, path: file.name})), true);
  // The same file chosen again must give a change event again.
  input.value = '';
});
folderInput.addEventListener('change', () => {
  givenFolder(folderInput.files);
  folderInput.value = '';
});
// iPhones and iPads offer no folder to choose, though their browsers know the attribute.
const touchApple = /iPhone|iPad|iPod/.test(navigator.userAgent) ||
    (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
if (!('webkitdirectory' in folderInput) || touchApple) {
  $('choose-folder').hidden = true;
  $('folder-note').hidden = true;
  $('no-folders').hidden = false;
} else {
  $('choose-folder').addEventListener('click', () => folderInput.click());
}
$('clear').addEventListener('click', () => {
  // The worker is ended with every file it was given, and a new one starts afresh.
  if (current && current.worker) current.worker.terminate();
  generation++;
  openedEntry = null;
  reportWanted = false;
  reportBatch = 0;
  entries = [];
  queue = [];
  inFlight = [];
  rows = [];
  view = [];
  viewStale = true;
  pageStart = 0;
  focusRow = 0;
  sortColumn = -1;
  filterText = '';
  $('filter').value = '';
  announceWhenDone = false;
  $('export-status').textContent = '';
  $('collection').hidden = true;
  $('report').hidden = true;
  $('report').replaceChildren();
  sayWalk('');
  if (!cannotStart) startWorker();
  draw();
  $('announce').textContent = 'Cleared';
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
  // The entries must be taken while the event lasts; they are walked after.
  const items = [];
  const transfer = event.dataTransfer;
  for (const item of transfer.items || []) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    items.push(entry ? {entry} : {file: item.getAsFile()});
  }
  if (items.length === 0) for (const file of transfer.files) items.push({file});
  walkDropped(items);
});

startWorker();

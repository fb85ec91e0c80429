// worker.js - the page's worker: runs the program on each batch of files the page hands it and
// sends the page, for each file, its record or the report the page asked for.
//
// In the page this script comes before the module's own script, which takes its settings from
// `Module`. The page compiles the WebAssembly once and sends every worker it starts the
// compiled module; each batch is one mount of its files.
'use strict';

// The most of one report that is shown: a crafted kickstart table can make a report of
// gigabytes, which would stall the page.
const REPORT_LIMIT = 1 << 20;
const OUTPUT_DEVICE = '/dev/pellmor-output';
const BATCH_FOLDER = '/batch';

// Emscripten's errno numbers are WASI's: its C library's errno.h defines EIO as __WASI_ERRNO_IO,
// 29, and ESPIPE as __WASI_ERRNO_SPIPE, 70. Its table of them by name is left out of a build
// without assertions.
const EIO = 29;
const ESPIPE = 70;
const SEEK_CUR = 1;
// The exports by the module's numbers for them, and the texts of a file's result.
const EXPORTS = ['tsv', 'csv', 'json'];
const TEXTS = ['cells', 'tsv', 'csv', 'json'];

// A name may begin with U+FEFF, and so may the path, the cells and the lines of its record: a
// decoder that took it for a byte order mark would drop it.
const DECODER = new TextDecoder('utf-8', {ignoreBOM: true});

// What the program writes to its standard output goes here; a write past the limit fails, as
// a write to a full disk does, so the program stops its report there.
const sink = {bytes: new Uint8Array(REPORT_LIMIT), length: 0, cut: false};

// The module's wasm instantiation waits for the compiled module the page sends.
let instantiate = null;
let ready = false;

var Module = {
  instantiateWasm(imports, receive) {
    instantiate = (compiled) => WebAssembly.instantiate(compiled, imports)
        .then((instance) => receive(instance, compiled));
    return {};
  },
  onRuntimeInitialized() {
    // The module decodes every path the program opens with this decoder of its own, which
    // would open "\uFEFFGame.slave" as "Game.slave".
    UTF8Decoder = DECODER;
    readFailsAsReadError();
    makeOutputDevice();
    ready = true;
    postMessage({kind: 'ready', banner: Module.UTF8ToString(Module._pellmor_banner()),
      frames: EXPORTS.map((format, k) => ({format, start: frame(k, 0), end: frame(k, 1)}))});
  },
};

// Standard output becomes a device of the worker's that holds one report. It can tell its
// position, so that the program can say where a line of its report starts.
function makeOutputDevice() {
  const FS = Module.FS;
  const device = FS.makedev(64, 0);
  FS.registerDevice(device, {
    write(stream, buffer, offset, length) {
      const room = REPORT_LIMIT - sink.length;
      const taken = Math.min(length, room);
      sink.bytes.set(buffer.subarray(offset, offset + taken), sink.length);
      sink.length += taken;
      if (taken < length) {
        sink.cut = true;
        throw new FS.ErrnoError(EIO);
      }
      return length;
    },
    llseek(stream, offset, whence) {
      if (offset !== 0 || whence !== SEEK_CUR) throw new FS.ErrnoError(ESPIPE);
      return sink.length;
    },
  });
  FS.mkdev(OUTPUT_DEVICE, device);
  const path = heapString(OUTPUT_DEVICE);
  const opened = Module._pellmor_use_output(path);
  Module._free(path);
  if (!opened) throw new Error('the output device cannot be opened');
}

// A text on the heap, never on the module's stack, which a long name would overflow: 0 where
// the heap has no room for it.
function heapString(text) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const address = Module._malloc(size);
  if (address !== 0) Module.stringToUTF8(text, address, size);
  return address;
}

// What the program printed since the last call. A cut report ends at the last whole letter: a
// UTF-8 sequence the limit cut short is left out with the rest. The Exit key line's place, in
// bytes, becomes its place in the text, and a line that starts past the cut is none.
function takeOutput(exitLine) {
  let end = sink.length;
  if (sink.cut) {
    let lead = end - 1;
    while (lead > 0 && end - lead < 4 && (sink.bytes[lead] & 0xC0) === 0x80) lead--;
    const first = sink.bytes[lead];
    const length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length > end) end = lead;
  }
  const bytes = sink.bytes.subarray(0, end);
  const output = {text: DECODER.decode(bytes), cut: sink.cut, exitKey: null};
  if (exitLine >= 0 && exitLine < end) {
    let lineEnd = bytes.indexOf(0x0A, exitLine);
    if (lineEnd < 0) lineEnd = end;
    const start = DECODER.decode(bytes.subarray(0, exitLine)).length;
    output.exitKey = {start, end: start + DECODER.decode(bytes.subarray(exitLine, lineEnd)).length};
  }
  sink.length = 0;
  sink.cut = false;
  return output;
}

// What an export holds before its records (`end` 0) or after them.
function frame(format, end) {
  Module._pellmor_export_frame(format, end);
  return takeOutput(-1).text;
}

// The records the module made of the last file, `count` of them, each its outcome, its cells
// and its export lines; an archive's are its rows.
function recordTexts(count) {
  const records = [];
  for (let record = 0; record < count; record++) {
    const texts = {};
    TEXTS.forEach((name, k) => {
      const start = Module._pellmor_result_text(record, k);
      const size = Module._pellmor_result_size(record, k);
      texts[name] = DECODER.decode(Module.HEAPU8.subarray(start, start + size));
    });
    records.push({outcome: Module._pellmor_result_outcome(record), cells: texts.cells.split('\t'),
      rows: {tsv: texts.tsv, csv: texts.csv, json: texts.json}});
  }
  return {archive: Module._pellmor_result_archive() !== 0, records};
}

// A file the browser refuses to read, as one moved or changed since it was chosen, throws from
// the browser's file reader. Made an I/O error of the read, it reaches the program as a failed
// read, so that the program says "Couldn't read file NAME" itself, frees its buffer and closes
// the file, as the command-line program does for a file it cannot read.
function readFailsAsReadError() {
  const FS = Module.FS;
  const ops = FS.filesystems.WORKERFS.stream_ops;
  const read = ops.read;
  ops.read = function(stream, buffer, offset, length, position) {
    try {
      return read.call(this, stream, buffer, offset, length, position);
    } catch (error) {
      if (!(error instanceof DOMException)) throw error;
      throw new FS.ErrnoError(EIO);
    }
  };
}

// Runs the program on one file of the mounted batch, in the file's own folder with its bare
// name, as `pellmor NAME` is run in the file's folder: its records, or, for a job that asks for
// it, its report, which for a row of an archive is that of its member, read again. Whatever
// else goes wrong here, an exception no read error accounts for, still ends in a result for
// that file.
function inspect(job, folder) {
  const stack = Module.stackSave();
  const strings = [];
  const result = {id: job.id, report: job.report, failed: false};
  const first = job.first ? 1 : 0;
  try {
    const path = heapString(job.path);
    const name = heapString(job.name);
    strings.push(path, name);
    if (path === 0 || name === 0) throw new Error('no room for the name');
    if (job.report) {
      Module.FS.chdir(folder);
      result.status = job.member === undefined ? Module._pellmor_report(name) :
        Module._pellmor_member_report(name, job.member);
      Object.assign(result, takeOutput(Module._pellmor_exit_key_line()));
      return result;
    }
    Module._pellmor_show_path(path);
    result.name = takeOutput(-1).text;
    let count = 1;
    if (job.unread) {
      Module._pellmor_unreadable(path, job.size, first);
    } else {
      Module.FS.chdir(folder);
      count = Module._pellmor_record(name, path, first);
    }
    Object.assign(result, recordTexts(count));
  } catch (error) {
    // An exception thrown through the program skips its own returns: its stack is put back
    // and what it had printed, in the stream's buffer too, is dropped. Its record is then one
    // of a file that could not be read.
    Module.stackRestore(stack);
    Module._pellmor_flush_output();
    takeOutput(-1);
    result.failed = true;
    if (!job.report && strings.length === 2 && strings[0] !== 0) {
      Module._pellmor_unreadable(strings[0], job.size, first);
      Object.assign(result, recordTexts(1));
    }
  } finally {
    for (const address of strings) Module._free(address);
  }
  return result;
}

// A batch's small files come as their bytes, read by the page; the files it handed over whole
// are read here at once, in parallel. Each goes into the worker's memory file system, in a
// folder of its own named by its place in the batch, so that files of one name from different
// folders stand side by side: reading a file through the browser costs far more than the
// program's work on a small slave. A large file, which goes alone, and one the browser would
// not read that way are mounted whole instead, one mount for the batch, and read as the program
// asks: a file the browser refuses then fails the program's own read.
const LARGE_FILE = 64 << 20;
const MOUNT_FOLDER = '/mounted';

async function inspectBatch(number, jobs) {
  const FS = Module.FS;
  const contents = await Promise.all(jobs.map((job) => job.bytes ||
    (job.unread || job.size >= LARGE_FILE ? null : job.file.arrayBuffer().catch(() => null))));
  const folders = jobs.map((job, k) => (contents[k] ? BATCH_FOLDER : MOUNT_FOLDER) + '/' + k);
  const mounted = jobs.filter((job, k) => !contents[k]);
  let results;
  FS.mkdir(BATCH_FOLDER);
  FS.mkdir(MOUNT_FOLDER);
  try {
    FS.mount(FS.filesystems.WORKERFS, {blobs: mounted.map((job) =>
      ({name: jobs.indexOf(job) + '/' + job.name, data: job.file}))}, MOUNT_FOLDER);
    try {
      contents.forEach((bytes, k) => {
        if (!bytes) return;
        FS.mkdir(folders[k]);
        FS.writeFile(folders[k] + '/' + jobs[k].name, new Uint8Array(bytes), {canOwn: true});
      });
      results = jobs.map((job, k) => inspect(job, folders[k]));
    } finally {
      FS.chdir('/');
      FS.unmount(MOUNT_FOLDER);
    }
  } finally {
    contents.forEach((bytes, k) => {
      if (!bytes) return;
      FS.unlink(folders[k] + '/' + jobs[k].name);
      FS.rmdir(folders[k]);
    });
    FS.rmdir(BATCH_FOLDER);
    FS.rmdir(MOUNT_FOLDER);
  }
  postMessage({kind: 'results', number, results});
}

onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'start') instantiate(message.module);
  else if (message.kind === 'batch' && ready) inspectBatch(message.number, message.jobs);
};

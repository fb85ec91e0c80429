// worker.js - the page's worker: runs the program on each file the page hands it and sends the
// page the text the program printed.
//
// In the page this script follows `var PELLMOR_WASM = "..."`, the module in base64, and comes
// before the module's own script, which takes its settings from `Module`.
'use strict';

// The most of one report that is shown: a crafted kickstart table can make a report of
// gigabytes, which would stall the page.
const REPORT_LIMIT = 1 << 20;

// What the program writes to its standard output goes here; a write past the limit fails, as
// a write to a full disk does, so the program stops its report there.
const sink = {bytes: new Uint8Array(REPORT_LIMIT), length: 0, cut: false};

function takeOutput() {
  let end = sink.length;
  if (sink.cut) {
    // The report ends at the last whole letter: a UTF-8 sequence the limit cut short is left
    // out with the rest.
    let lead = end - 1;
    while (lead > 0 && end - lead < 4 && (sink.bytes[lead] & 0xC0) === 0x80) lead--;
    const first = sink.bytes[lead];
    const length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length > end) end = lead;
  }
  const text = new TextDecoder().decode(sink.bytes.subarray(0, end));
  const cut = sink.cut;
  sink.length = 0;
  sink.cut = false;
  return {text, cut};
}

function write(byte) {
  if (sink.length === REPORT_LIMIT) {
    sink.cut = true;
    throw new Error('report limit');
  }
  sink.bytes[sink.length++] = byte;
}

function wasmBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const pending = [];
let ready = false;

var Module = {
  wasmBinary: wasmBytes(PELLMOR_WASM),
  stdout: write,
  stderr: write,
  onRuntimeInitialized() {
    readFailsAsReadError();
    ready = true;
    postMessage({kind: 'ready', banner: Module.UTF8ToString(Module._pellmor_banner())});
    while (pending.length > 0) inspect(pending.shift());
  },
};

// Emscripten's errno numbers are WASI's: its C library's errno.h defines EIO as __WASI_ERRNO_IO,
// 29. Its table of them by name is left out of a build without assertions.
const EIO = 29;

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

// Mounts the one file in a folder of its own, changes into it and runs the program on its bare
// name, as `pellmor NAME` is run in the file's folder. Whatever else goes wrong here, an
// exception no read error accounts for, still ends in a message for that file, and the folder is
// taken away again so that the next file can be mounted.
function inspect(job) {
  const FS = Module.FS;
  const folder = '/slave';
  const stack = Module.stackSave();
  let made = false;
  let mounted = false;
  let name;
  try {
    Module.ccall('pellmor_show_name', null, ['string'], [job.file.name]);
    name = takeOutput().text;
    FS.mkdir(folder);
    made = true;
    FS.mount(FS.filesystems.WORKERFS, {blobs: [{name: job.file.name, data: job.file}]}, folder);
    mounted = true;
    FS.chdir(folder);
    const status = Module.ccall('pellmor_inspect', 'number', ['string'], [job.file.name]);
    const report = takeOutput();
    postMessage({kind: 'report', id: job.id, name, status, text: report.text, cut: report.cut});
  } catch (error) {
    // An exception thrown through the program skips its own returns: its stack is put back
    // and what it had printed of the report is dropped.
    Module.stackRestore(stack);
    takeOutput();
    postMessage({kind: 'failed', id: job.id, name});
  } finally {
    FS.chdir('/');
    if (mounted) FS.unmount(folder);
    if (made) FS.rmdir(folder);
  }
}

onmessage = (event) => {
  if (ready) inspect(event.data);
  else pending.push(event.data);
};

// The page around the program: it hands the program each given image under
// a DOS name, read from the File in slices as the run asks (reads.js);
// shows its screen on the canvas and feeds it keys; and keeps each run's
// result, in words, colours and downloads, in a list, newest first.
'use strict';

const COLUMNS = 80, ROWS = 25, CELL_WIDTH = 9, CELL_HEIGHT = 16;
const WIDTH = COLUMNS * CELL_WIDTH, HEIGHT = ROWS * CELL_HEIGHT;
const DISK = '/disk';

const page = {
  canvas: document.getElementById('screen'),
  input: document.getElementById('file'),
  drop: document.getElementById('drop'),
  picked: document.getElementById('picked'),
  hint: document.getElementById('hint'),
  notice: document.getElementById('notice'),
  message: document.getElementById('message'),
  summary: document.getElementById('summary'),
  screenText: document.getElementById('screen-text'),
  sample: document.getElementById('sample'),
  runs: document.getElementById('runs'),
  clear: document.getElementById('clear'),
  side: document.getElementById('side'),
};
const context = page.canvas.getContext('2d');
const picture = context.createImageData(WIDTH, HEIGHT);
const cursor = {column: 0, row: 0, visible: false, on: true, colour: '#aaa'};
let printed = [];
let keyboardTaken = false;
let ready = false;
let running = false;
// Files given and not yet run, and the one running.
const queue = [];
let current = null;
// The last run's moments (performance.now()): given, started, key wait,
// result shown, ended.
let timing = {};

function setState(state) {
  document.body.dataset.state = state;
}

function fatal(text) {
  setState('failed');
  page.message.textContent = text;
  page.hint.textContent = '';
}

function sizeText(bytes) {
  if (bytes < 1000) return `${bytes} bytes`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes, unit = -1;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    ++unit;
  }
  return `${value.toFixed(value < 10 ? 2 : 1)} ${units[unit]}`;
}

// VGA text cursors are lines 13 and 14 of the cell, blinking about four
// times a second.
function paint() {
  context.putImageData(picture, 0, 0);
  if (!cursor.visible || !cursor.on) return;
  context.fillStyle = cursor.colour;
  context.fillRect(cursor.column * CELL_WIDTH, cursor.row * CELL_HEIGHT + 13, CELL_WIDTH - 1, 2);
}
setInterval(() => {
  cursor.on = !cursor.on;
  if (cursor.visible) paint();
  if (window.devicePixelRatio !== fittedRatio) fitScreen();
}, 233);

// The screen as large as the window lets it be with the results beside it
// and its status lines under it, in whole device pixels a pixel so that it
// stays crisp. Where not even one fits beside the results (a phone, a
// narrow window), the results go under it and the screen takes the
// column's width, crisp if a whole factor gives at least 90 % of that. So
// do they where that screen is larger and, with its status lines, leaves
// half the window's height to them (a tablet upright: beside them the
// screen would have its characters at half the size).
const PANEL = 280, GAP = 12, PAD = 8, STATUS = 44;
function fitScreen() {
  fittedRatio = window.devicePixelRatio;
  const ratio = window.devicePixelRatio || 1;
  const width = document.documentElement.clientWidth - 2 * PAD;
  const height = window.innerHeight - 2 * PAD - STATUS;
  const beside = Math.floor(Math.min((width - PANEL - GAP) / WIDTH, height / HEIGHT) * ratio);
  const fit = width / WIDTH;
  const whole = Math.floor(fit * ratio) / ratio;
  const stacked = whole > 0 && whole >= 0.9 * fit ? whole : fit;
  const under = stacked > beside / ratio && stacked * HEIGHT + STATUS <= (height + STATUS) / 2;
  let scale;
  if (beside >= 1 && !under) {
    document.body.dataset.layout = 'beside';
    scale = beside / ratio;
  } else {
    document.body.dataset.layout = 'stacked';
    scale = stacked;
  }
  // Under one device pixel a pixel, a crisp scaling drops whole rows of
  // pixels (a digit's stroke with them): the screen is then drawn smoothly.
  page.canvas.classList.toggle('smooth', scale * ratio < 1 - 1e-9);
  page.canvas.style.width = `${WIDTH * scale}px`;
  page.canvas.style.height = `${HEIGHT * scale}px`;
}
window.addEventListener('resize', fitScreen);
// A new device pixel ratio (a zoom, another monitor) need not resize the
// window. Browsers tell it by a media query, not all of them reliably, so
// the cursor's blink looks too.
let fittedRatio = 0;
function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
    fitScreen();
    watchRatio();
  }, {once: true});
}
watchRatio();
fitScreen();

// Set-1 make codes by KeyboardEvent.code; 0xE0 marks the extended keys.
const SCAN_CODES = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
  Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
  Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
  KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
  BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20,
  KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27,
  Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A, Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D,
  KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34,
  Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39,
  CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
  F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47,
  Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C,
  Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51,
  Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
  NumpadEnter: 0xE01C, ControlRight: 0xE01D, NumpadDivide: 0xE035, AltRight: 0xE038,
  Home: 0xE047, ArrowUp: 0xE048, PageUp: 0xE049, ArrowLeft: 0xE04B, ArrowRight: 0xE04D,
  End: 0xE04F, ArrowDown: 0xE050, PageDown: 0xE051, Insert: 0xE052, Delete: 0xE053,
  MetaLeft: 0xE05B, MetaRight: 0xE05C, ContextMenu: 0xE05D,
};
// A key the table does not know still reaches the program as a key.
const UNKNOWN_KEY = 0x56;

function sendKey(event, released) {
  if (!keyboardTaken) return;
  event.preventDefault();
  const code = SCAN_CODES[event.code] || UNKNOWN_KEY;
  if (code > 0xFF) Module._tinvex_key(0xE0);
  Module._tinvex_key((code & 0x7F) | (released ? 0x80 : 0));
  wake();
}
document.addEventListener('keydown', event => sendKey(event, false));
document.addEventListener('keyup', event => sendKey(event, true));
page.canvas.addEventListener('pointerdown', event => {
  if (!keyboardTaken) return;
  event.preventDefault();
  Module._tinvex_click();
  wake();
});

function wake() {
  const resume = Module.tinvexWake;
  Module.tinvexWake = null;
  if (resume) resume();
}

// DOS's device names: no file may be called so, whatever its extension.
function isDeviceName(stem) {
  return /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/i.test(stem.split('.')[0].trim());
}

// The name DOS would give the file: the stem before the extension, without
// blanks and dots, other characters DOS refuses as "_", cut to 8; never a
// device's name.
function dosStem(fileName) {
  const dot = fileName.lastIndexOf('.');
  let stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  stem = stem.replace(/[ .]/g, '').toUpperCase();
  stem = stem.replace(/[^A-Z0-9!#$%&'()\-@^_`{}~]/g, '_').slice(0, 8);
  if (isDeviceName(stem)) stem = `${stem.slice(0, 7)}_`;
  return stem || 'IMAGE';
}

// The file's own stem for the modern formats where it makes a safe file
// name on every system; the DOS stem otherwise.
function ownStem(fileName, fallback) {
  const dot = fileName.lastIndexOf('.');
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  const safe = stem.length > 0 && stem.length <= 100 && !/[\x00-\x1f\x7f"*/:<>?\\|]/.test(stem) &&
               !/^[ .]|[ .]$/.test(stem) && !isDeviceName(stem);
  return safe ? stem : fallback;
}

// A still of the program's screen outside a run: its frame, and a box of
// the page's own words (what it will do, or what it did instead of a run).
const STILL_READY = ['', 'Drop a 256-colour PCX image on this screen,', 'or choose one on this page.', '',
                     'TINVEX shows its header, scans its pixels', 'and makes a palette file of the',
                     'colours they really use.', ''];

// What the screen says of a picture the page reads itself: the program
// does not run on it; while it is read, once read, once found damaged.
function pictureStill(kind, outcome) {
  const after = {
    reading: ['The page is reading the picture itself.', ''],
    read: ['The page read the picture itself: its', 'colours and palette files are in the list.'],
    damaged: ['The page found the file damaged: its', 'entry in the list says what is wrong.'],
  };
  return ['', `This file is ${kind.a} image. TINVEX runs`, 'on 256-colour PCX images only, so it',
          'did not run on this one.', ...after[outcome], ''];
}

function showStill(lines = STILL_READY) {
  const cells = new Uint8Array(COLUMNS * ROWS * 2);
  const put = (column, row, attribute, text) => {
    for (let i = 0; i < text.length; ++i) {
      const at = ((row - 1) * COLUMNS + column - 1 + i) * 2;
      cells[at] = typeof text === 'string' ? text.charCodeAt(i) : text[i];
      cells[at + 1] = attribute;
    }
  };
  const row = (character, length) => new Array(length).fill(character);
  put(1, 1, 0x1F, row(0x20, 80));
  put(3, 1, 0x1E, 'Finds the palette entries a 256-colour PCX image really uses');
  for (let r = 2; r <= 24; ++r) put(1, r, 0x07, row(0xC5, 80));
  put(1, 25, 0x1F, row(0x20, 80));
  put(3, 25, 0x1E, 'TINVEX \xF0 Palette Optimizer for NEOPAINT');
  const left = 18, top = 8, inner = 44;
  put(left, top, 0x3F, [0xDA, ...row(0xC4, inner), 0xBF]);
  lines.forEach((text, i) => {
    put(left, top + 1 + i, 0x3F, [0xB3]);
    put(left + 1, top + 1 + i, 0x30, text.padStart((inner + text.length) >> 1).padEnd(inner));
    put(left + 1 + inner, top + 1 + i, 0x3F, [0xB3]);
  });
  put(left, top + 1 + lines.length, 0x3F, [0xC0, ...row(0xC4, inner), 0xD9]);
  HEAPU8.set(cells, Module._tinvex_still_cells());
  Module._tinvex_show_still();
}

function clearDisk() {
  for (const name of FS.readdir(DISK)) {
    if (name !== '.' && name !== '..') FS.unlink(`${DISK}/${name}`);
  }
}

// The notice for a file that is not a 256-colour PCX image, in the
// program's own words (its pcx_notice: from the first 128 bytes and the
// byte before the last 768, -1 where there is none); '' for one that is.
// The page adds the formats it reads itself.
const OTHER_FORMATS = 'This page also reads pictures with a colour table of up to 256 entries as ' +
                      'PNG, GIF, BMP and IFF (LBM) files.';

function notPcxNotice(head, marker) {
  const at = Module._tinvex_page_buffer();
  HEAPU8.set(head.subarray(0, 128), at);
  const notice = UTF8ToString(Module._tinvex_notice(Math.min(head.length, 128), marker));
  return notice ? `${notice} ${OTHER_FORMATS}` : '';
}

// The formats the page reads itself, by their readers' signatures
// (formats/), whatever the file's name; a PCX, or a file none of them
// knows, goes to the program.
const PICTURE_FORMATS = [
  {reader: 'Png', name: 'PNG', a: 'a PNG'}, {reader: 'Gif', name: 'GIF', a: 'a GIF'},
  {reader: 'Bmp', name: 'BMP', a: 'a BMP'}, {reader: 'Ilbm', name: 'IFF (LBM)', a: 'an IFF (LBM)'},
];

function pictureFormat(head) {
  return PICTURE_FORMATS.find(f => window[`is${f.reader}`](head.subarray(0, 64))) || null;
}

async function examine(file) {
  const size = file.size;
  // Both at once: the run waits for them.
  const [head, tail] = (await Promise.all([file.slice(0, 128).arrayBuffer(),
                                           file.slice(Math.max(0, size - 769)).arrayBuffer()]))
                           .map(data => new Uint8Array(data));
  const kind = pictureFormat(head);
  if (kind) return {kind, head, tail: null, notice: '', scanBytes: 0};
  const word = at => (head[at] | head[at + 1] << 8) << 16 >> 16;
  return {
    kind: null,
    head,
    // The colour table's marker and the table, for the census.
    tail: size >= 769 ? tail : null,
    notice: notPcxNotice(head, size >= 769 ? tail[0] : -1),
    // How far the scan can read at most, two bytes a pixel of every line,
    // for reading ahead: a header of 1x1 in a large file reads one slice.
    scanBytes: size >= 128 ? 128 + 2 * Math.max(word(66), word(8) + 1, 1) *
                                   Math.max(word(10) + 1, 1) : size,
  };
}

// Files given run one after another, each to its own key wait. One given
// during a run ends that run's key wait, now or once it gets there.
function giveFiles(files) {
  const list = Array.from(files);
  if (!list.length) return;
  const given = performance.now();
  for (const file of list) queue.push({file, given});
  page.picked.textContent = list.length === 1 ? list[0].name
    : `${list.length} files: ${list.map(f => f.name).join(', ')}`;
  if (!ready) return; // they run as soon as the program is loaded
  if (running) {
    if (current) {
      current.endWait = true;
      if (keyboardTaken) {
        Module._tinvex_end_wait();
        wake();
      }
    }
    return;
  }
  runQueue();
}

async function runQueue() {
  running = true;
  while (queue.length) {
    current = queue.shift();
    await runOne(current);
  }
  const last = current;
  current = null;
  running = false;
  // The run ends on its cleared screen (a picture the page read on the
  // screen that says so); the words under it say what happened and what next.
  const said = !last ? 'Done: the results are in the list.'
    : last.examined && last.examined.kind ? pictureHint(last)
    : last.wayOut || 'Done: the results are in the list.';
  page.hint.textContent = `${said} Drop or choose another picture to go on.`;
  setState('done');
}

async function runOne(run) {
  const file = run.file;
  clearDisk();
  page.message.textContent = '';
  page.notice.textContent = '';
  page.screenText.replaceChildren();
  printed = [];
  run.offers = [];
  timing = {given: run.given};
  setState('reading');
  run.stem = dosStem(file.name);
  page.hint.textContent = `Reading ${file.name} (${sizeText(file.size)})…`;
  // The run's first slice is read beside the page's look at the file, by
  // the reader worker where it can.
  run.reader = imageReader(file);
  run.reader.reads = run.reader.worker = workerReadsOf(file);
  run.reader.start();
  try {
    run.examined = await examine(file);
  } catch (error) {
    run.examined = {kind: null, head: new Uint8Array(0), tail: null, notice: '',
                    scanBytes: file.size};
  }
  if (run.examined.kind) {
    run.reader.release();
    await readPicture(run);
  } else {
    await runProgram(run);
  }
  // The result was read out once; the focus goes to its entry's heading,
  // which names the file only, so that it is not heard twice.
  run.heading.focus({preventScroll: true});
}

// What to do after those of the program's refusals that the page can meet
// (its names are the page's own, and a short file gets its notice first):
// the program's line stays as it is, and this follows it.
function programWayOut(message) {
  if (message.startsWith('ERROR: Cannot read'))
    return 'The browser could not read the file whole as it was when it was given (it changed ' +
           'on disk, or its disk went away): give it to the page again.';
  if (message.startsWith('ERROR: Cannot write'))
    return "The page could not keep the palette file in the tab's memory: reload the page and " +
           'give the file again.';
  return '';
}

// A PCX image (or a file no reader of the page knows): the program's run.
async function runProgram(run) {
  const file = run.file;
  try {
    page.notice.textContent = run.examined.notice;
    const reader = run.reader, {head, tail} = run.examined;
    reader.name = `${run.stem}.PCX`;
    reader.start(run.examined.scanBytes);
    reader.tail = tail ? {start: file.size - tail.length, bytes: tail} : null;
    // The picture and the counts of a PCX image, from the run's own reads.
    const reads = reader.reads;
    run.census = head.length && head[0] === 0x0A
      ? await startPcxCensus(file, head, tail, buffer => reads && reads.back(buffer),
                             buffer => reader.takeBack(buffer))
      : null;
    reader.census = run.census;
    Module.tinvexImage = reader;
    setState('running');
    timing.start = performance.now();
    await Module.ccall('tinvex_run', 'number', ['string'], [run.stem], {async: true});
    timing.end = performance.now();
    run.message = printed.join(' ').trim();
    page.message.textContent = run.message;
    run.wayOut = programWayOut(run.message);
    page.hint.textContent = run.wayOut;
  } catch (error) {
    run.message = `The page failed: ${error.message || error}`;
    page.message.textContent = run.message;
  } finally {
    run.reader.release();
    Module.tinvexImage = null;
  }
  if (!run.entry) showResult(run);
  finishCensus(run);
  finishEntry(run);
}

// The census once the run has read what it reads: at its key wait, or at
// its end where it has none.
function finishCensus(run) {
  if (run.censusDone) return;
  run.censusDone = true;
  const done = census => {
    run.censusResult = census;
    if (run.entry) placeCensus(run);
  };
  if (!run.census) {
    done(null);
    return;
  }
  run.reader.handOver();
  run.census.finish().then(done, () => done(null));
}

// A picture of another format: the program reads PCX images only, so it
// does not run; the page reads the picture itself, and the screen says so.
async function readPicture(run) {
  const kind = run.examined.kind;
  showStill(pictureStill(kind, 'reading'));
  page.hint.textContent = `Reading ${run.file.name} (${sizeText(run.file.size)}), ${kind.a} image, ` +
                          'in the page: TINVEX runs on PCX images only…';
  timing.start = performance.now();
  run.censusResult = await pictureCensus(run.file);
  showPicture(run);
  showStill(pictureStill(kind, run.result ? 'read' : 'damaged'));
  page.hint.textContent = pictureHint(run);
  timing.end = performance.now();
}

function pictureHint(run) {
  return `${run.file.name} is ${run.examined.kind.a} image: TINVEX runs on 256-colour PCX images ` +
         'only, so it did not run on it, and the page read the picture itself' +
         (run.result ? '.' : ', and found it damaged.');
}

// The result as the run found it, from its key wait on.
function readResult() {
  const text = UTF8ToString(Module._tinvex_result());
  if (!text) return null;
  const [image, palette, width, height, saved, list] = text.split('\n');
  return {image, palette, width: +width, height: +height, saved: saved === '1',
          indices: list.split(' ').map(Number)};
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// A new entry at the head of the list, with its heading: the file's own name.
function newEntry(run) {
  const entry = element('li', 'run');
  run.entry = entry;
  run.heading = element('h3', '', run.file.name);
  run.heading.tabIndex = -1;
  entry.append(run.heading);
  page.runs.prepend(entry);
  page.clear.disabled = false;
  return entry;
}

function showResult(run) {
  const result = readResult();
  run.result = result;
  const entry = newEntry(run);
  // What the file is and what to do come first, for a file that is not a
  // 256-colour PCX image.
  const notice = run.examined && run.examined.notice;
  if (notice) entry.append(element('p', 'notice', notice));
  let words = `${run.file.name}: no result.`;
  if (result) {
    const entries = result.indices.length;
    const counted = `the ${entries - 1} ${entries === 2 ? 'colour' : 'colours'} the screen counts`;
    words = result.saved
      ? `${result.image}, ${result.width}×${result.height}: ${result.palette} lists ` +
        `${entries} ${entries === 1 ? 'entry' : 'entries'}, ${counted} plus entry 0, ` +
        'which is always listed.'
      : `${result.image}, ${result.width}×${result.height}: ${counted} plus entry 0; ` +
        `${result.palette} was not saved.`;
  }
  run.summary = element('p', 'summary', words);
  entry.append(run.summary);
  run.downloads = element('ul', 'downloads');
  run.downloads.append(element('li', 'pending', 'The files follow once the run ends.'));
  if (notice) {
    // Not offered as a result: the numbers mean nothing for such a file.
    const anyway = element('details', 'anyway');
    anyway.append(element('summary', '', 'Download anyway'),
                  element('p', '', 'The program read this file as if it were a 256-colour ' +
                          'PCX image; these files list what it found, which means nothing here.'),
                  run.downloads);
    entry.append(anyway);
  } else {
    entry.append(run.downloads);
  }
  run.censusPart = element('p', 'census pending', notice ? '' : 'Reading the picture…');
  entry.append(run.censusPart);
  // Read out once by assistive technology; a notice was read out as it came.
  page.summary.textContent = words;
  timing.shown = performance.now();
  if (run.censusResult !== undefined) placeCensus(run);
}

// What to do about a picture the page could not use, by what its reader
// found: the first whose words match.
const PICTURE_WAY_OUTS = [
  [/not one with a colour table|not palette entries/,
   'Save the picture with a colour table of up to 256 entries (an indexed or 8-bit picture) and ' +
   'give the page that file.'],
  [/cut short|ends too soon|could not/,
   'Give the page the whole file: copy or download it again, or save the picture again from its ' +
   'paint program.'],
  [/./, 'Save the picture again from its paint program, or give the page another copy of the file.'],
];

function pictureWayOut(problem) {
  return PICTURE_WAY_OUTS.find(([words]) => words.test(problem))[1];
}

// The entry of a picture the page read itself: the same answer as a PCX's
// (the summary, the palette files, the picture and the counts), the
// format it was read as and, for a damaged file, its one line alone.
function showPicture(run) {
  const census = run.censusResult, kind = run.examined.kind;
  const entry = newEntry(run);
  run.message = '';
  let words;
  if (!census || !census.info || census.problem) {
    const problem = census && census.problem ? census.problem
                                             : `The page could not read this ${kind.name} file.`;
    words = `${run.file.name}: ${problem} ${pictureWayOut(problem)}`;
    run.summary = element('p', 'summary problem', words);
    entry.append(run.summary);
  } else {
    const info = census.info, main = census.tables[0];
    const indices = [0];
    for (let v = 1; v < 256; ++v) if (main.counts[v] !== '0') indices.push(v);
    const saved = offerPicture(run, main, indices);
    run.result = {image: run.file.name, palette: `${run.stem}.PAL`, width: info.width,
                  height: info.height, saved, indices};
    const others = indices.length - 1;
    const pixels = census.frames > 1 ? `the pixels of its ${census.frames} frames` : 'its pixels';
    const listed = others === 0 ? `1 entry: entry 0, which is always listed; ${pixels} use no other.`
      : `${indices.length} entries: entry 0, which is always listed, and the ${others} ` +
        `${others === 1 ? 'other' : 'others'} ${pixels} use.`;
    words = `${run.file.name}, ${kind.a} image of ${info.width}×${info.height}: ` +
            (saved ? `${run.result.palette} lists ${listed}` : `${run.result.palette} could not be made.`);
    run.summary = element('p', 'summary', words);
    entry.append(run.summary,
                 element('p', 'read-as', `Read by this page as ${info.details} (TINVEX itself runs on ` +
                                         'PCX images only).'));
    run.downloads = element('ul', 'downloads');
    entry.append(run.downloads);
    showDownloads(run);
    run.censusPart = element('p', 'census pending');
    entry.append(run.censusPart);
  }
  page.summary.textContent = words;
  timing.shown = performance.now();
  if (run.censusPart) placeCensus(run);
}

// The picture's palette file and the other formats, from the program's own
// writers: the main colour table and the entries its pixels use.
function offerPicture(run, table, indices) {
  const at = Module._tinvex_page_buffer();
  HEAPU8.fill(0, at, at + 768 + 256);
  HEAPU8.set(table.table.subarray(0, Math.min(768, table.entries * 3)), at);
  for (const v of indices) HEAPU8[at + 768 + v] = 1;
  return Module.ccall('tinvex_offer_picture', 'number', ['string', 'number'],
                      [run.stem, table.entries]) === 1;
}

// The census's part of the entry, once both are there.
function placeCensus(run) {
  const census = run.censusResult;
  newestCensus = census;
  // A file with a notice has said what it is; a reader's word on why it
  // has no picture adds nothing.
  if (!census || (!census.info && run.examined && run.examined.notice)) {
    run.censusPart.remove();
    return;
  }
  showCensus(run, census);
  timing.census = performance.now();
  window.dispatchEvent(new Event('tinvexcensus'));
}

// Which programs read each file, by the end of its name.
const FORMATS = [
  ['.PAL', 'NeoPaint, 6-bit values (0–63)'],
  ['.gpl', 'GIMP, Inkscape, Krita'],
  ['-jasc.pal', 'JASC-PAL: Paint Shop Pro, Aseprite, GrafX2'],
  ['.act', 'Adobe colour table: Photoshop'],
  ['.hex', 'hex list: Lospec, Aseprite'],
];

function finishEntry(run) {
  const said = run.wayOut ? `${run.message} ${run.wayOut}` : run.message;
  if (said) run.summary.after(element('p', 'error', said));
  if (!run.result) {
    run.summary.textContent = `${run.file.name}: ${said || 'no result'}`;
    page.summary.textContent = run.summary.textContent;
  }
  if (!run.shownOffers) showDownloads(run);
}

// The downloads, once the run has offered its files: at the key wait for a
// run that wrote its palette file, else at its end.
function showDownloads(run) {
  run.downloads.replaceChildren();
  if (!run.offers.length) return;
  run.shownOffers = true;
  const own = ownStem(run.file.name, run.stem);
  for (const {name, url} of run.offers) {
    const format = FORMATS.find(([suffix]) => name.endsWith(suffix) && name !== suffix);
    const item = element('li');
    const link = element('a');
    link.href = url;
    // The .PAL keeps its DOS name; the others take the file's own stem.
    link.download = format && format[0] !== '.PAL' ? own + format[0] : name;
    link.textContent = link.download;
    item.append(link);
    if (format) item.append(' ', element('span', '', format[1]));
    run.downloads.append(item);
  }
  run.downloads.after(element('p', 'why', 'The .PAL\'s numbers are the colour table\'s bytes ' +
    'divided by 4 (6-bit, 0–63), as NeoPaint and the VGA take them; the other files keep the ' +
    'table\'s own 8-bit values (0–255), in the same order.'));
}

page.clear.addEventListener('click', () => {
  for (const link of page.runs.querySelectorAll('a[href^="blob:"]')) URL.revokeObjectURL(link.href);
  page.runs.replaceChildren();
  if (pictureShown) letPictureGo(pictureShown);
  pictureShown = null;
  page.clear.disabled = true;
  // The button is gone from the keyboard's way: the focus goes on to the
  // file picker, and the list's end is said.
  page.input.focus();
  // Emptied first, so that a second Clear is said again too.
  page.summary.textContent = '';
  setTimeout(() => { page.summary.textContent = 'List cleared'; }, 50);
});

// The bundled sample, as if it had been chosen.
page.sample.addEventListener('click', () => {
  const bytes = Uint8Array.from(atob(page.sample.dataset.image), c => c.charCodeAt(0));
  giveFiles([new File([bytes], page.sample.dataset.name)]);
});

page.input.addEventListener('change', () => {
  giveFiles(page.input.files);
  // The same file may be picked again; its name stays in view beside.
  page.input.value = '';
});
// A file dropped anywhere on the page is taken, the screen included; the
// drop zone lights up while one is dragged over the page. The browser
// never leaves the page for a dropped file.
let dragsIn = 0;
function dragEnded() {
  dragsIn = 0;
  page.drop.classList.remove('over');
}
document.addEventListener('dragenter', event => {
  event.preventDefault();
  ++dragsIn;
  page.drop.classList.add('over');
});
document.addEventListener('dragleave', () => {
  if (--dragsIn <= 0) dragEnded();
});
document.addEventListener('dragover', event => {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', event => {
  event.preventDefault();
  dragEnded();
  giveFiles(event.dataTransfer.files);
});

// Code page 437 as Unicode, for the screen's text.
const CP437_HIGH = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
                   '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
const CP437_LOW = '\u0020☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';

function screenRows() {
  const at = Module._tinvex_screen();
  const cells = HEAPU8.subarray(at, at + COLUMNS * ROWS * 2);
  const rows = [];
  for (let row = 0; row < ROWS; ++row) {
    let text = '';
    for (let column = 0; column < COLUMNS; ++column) {
      const c = cells[(row * COLUMNS + column) * 2];
      text += c < 0x20 ? CP437_LOW[c] : c < 0x7F ? String.fromCharCode(c)
            : c === 0x7F ? '⌂' : CP437_HIGH[c - 0x80];
    }
    rows.push(text.trimEnd());
  }
  return rows;
}

function showScreenText(shown) {
  page.screenText.replaceChildren(...(shown ? screenRows().map(text => element('li', '', text)) : []));
}

// The cells as the model holds them, row by row: character, attribute.
window.tinvexScreen = () => {
  const at = Module._tinvex_screen();
  return Array.from(HEAPU8.subarray(at, at + COLUMNS * ROWS * 2));
};

window.tinvexTiming = () => Object.assign({}, timing);

// The newest result's census as the page got it (counts as decimal
// strings, positions, the picture kept), for the tests.
let newestCensus = null;
window.tinvexCensus = () => newestCensus;

// What the page found the browser to have, for the tests.
window.tinvexFeatures = () => ({byobReads: BYOB_READS, censusWorker: !!censusWorker, slice: SLICE,
                                clipboard: !!(navigator.clipboard && navigator.clipboard.writeText)});

const NO_WEBASSEMBLY = 'This browser cannot run TINVEX: WebAssembly is switched off or missing.';
if (typeof WebAssembly !== 'object') fatal(NO_WEBASSEMBLY);

var Module = {
  noInitialRun: true,
  print: text => printed.push(text),
  printErr: text => console.warn(text),
  onAbort(what) {
    fatal(typeof WebAssembly !== 'object' ? NO_WEBASSEMBLY
      : `TINVEX stopped and cannot go on (${what}); reload the page to start again.`);
  },
  onRuntimeInitialized() {
    FS.mkdir(DISK);
    FS.chdir(DISK);
    ready = true;
    setState('ready');
    showStill();
    if (queue.length) runQueue();
  },
  tinvexShow(pixels, column, row, visible, colour) {
    picture.data.set(pixels);
    cursor.colour = `rgb(${colour & 0xFF},${colour >> 8 & 0xFF},${colour >> 16 & 0xFF})`;
    cursor.column = column;
    cursor.row = row;
    cursor.visible = visible;
    cursor.on = true;
    paint();
    window.dispatchEvent(new Event('tinvexframe'));
  },
  tinvexKeyWait(waiting) {
    if (waiting && current && !current.entry) {
      showResult(current);
      if (current.result && current.result.saved && Module._tinvex_offer()) showDownloads(current);
      finishCensus(current);
    }
    page.hint.textContent = waiting ? 'Press a key, or click the screen.' : '';
    // The screen's rows as text while the program waits, for assistive
    // technology; gone when the screen goes on.
    showScreenText(waiting);
    if (waiting) {
      timing.keyWait = performance.now();
      setState('key-wait');
    }
    else if (running) setState('running');
  },
  tinvexKeyboard(taken) {
    keyboardTaken = taken;
    if (!taken) return;
    page.canvas.focus({preventScroll: true});
    if (current && current.endWait) Module._tinvex_end_wait();
  },
  tinvexOffer(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    if (current) current.offers.push({name, url});
  },
};

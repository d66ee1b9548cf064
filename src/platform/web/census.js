// The census of a picture, from any reader of formats/: how many pixels
// each entry of each colour table has, the first positions of each, and the
// picture itself (its palette indices, reduced beyond a size), for the
// page's table, its "where" and its picture. It runs in a worker where the
// browser gives one, else on the page itself; the same code either way.
'use strict';

// The picture is kept whole up to 4096 on a side and 1,048,576 pixels, and
// reduced beyond: a canvas shown costs the tab about 11 bytes a pixel, and
// beside a large file's slices in flight this keeps it within 64 MB.
const VIEW_SIDE = 4096, VIEW_PIXELS = 1 << 20;
// Positions kept for each entry, in reading order.
const FIRST_POSITIONS = 8;
// The counts are 32-bit in the loop and folded into 64-bit integers before
// any can pass 2^32: a row never has more than 65535 pixels.
const FOLD_AFTER = 2 ** 32 - 2 ** 16;

function viewFactor(width, height) {
  let factor = Math.max(1, Math.ceil(width / VIEW_SIDE), Math.ceil(height / VIEW_SIDE));
  while (Math.ceil(width / factor) * Math.ceil(height / factor) > VIEW_PIXELS) ++factor;
  return factor;
}

// Counts for one colour table.
function tableCounts(id, table, entries, label, alpha = null) {
  return {id, table, entries, label, alpha, hot: new Uint32Array(1024), counts: new BigUint64Array(256),
          positions: Array.from({length: 256}, () => []),
          // The entries that have fewer positions than kept, and their counts
          // before a row.
          open: Array.from({length: 256}, (_, v) => v), snap: new Uint32Array(256)};
}

// An entry's count since the last fold, over the loop's four tables (below
// 2^32 in all: the fold comes first).
function hotCount(hot, v) {
  return hot[v] + hot[256 + v] + hot[512 + v] + hot[768 + v];
}

function makeCensus(foldAfter = FOLD_AFTER) {
  const census = {info: null, notes: [], tables: [], view: null, total: 0n, frames: 0};
  let current = null, pending = 0, frame = -1;
  const fold = () => {
    for (const t of census.tables) {
      for (let v = 0; v < 256; ++v) {
        const sum = hotCount(t.hot, v);
        if (sum) t.counts[v] += BigInt(sum);
      }
      t.hot.fill(0);
    }
    census.total += BigInt(pending);
    pending = 0;
  };
  const tableFor = id => census.tables.find(t => t.id === id);
  return {
    census,
    begin(info) {
      census.info = info;
      current = tableCounts(0, info.table, info.entries, 'the colour table', info.alpha);
      census.tables.push(current);
      const factor = viewFactor(info.width, info.height);
      const width = Math.ceil(info.width / factor), height = Math.ceil(info.height / factor);
      census.view = {factor, width, height, indices: new Uint8Array(width * height), ids: null};
    },
    row(y, x, step, indices) {
      const n = indices.length;
      if (n === 0) return;
      if (pending + n > foldAfter) fold();
      pending += n;
      const t = current, hot = t.hot, open = t.open, snap = t.snap;
      for (let k = 0; k < open.length; ++k) snap[open[k]] = hotCount(hot, open[k]);
      // Four tables, summed at the end, so that equal neighbours do not wait
      // on one another's increment.
      let i = 0;
      for (; i + 4 <= n; i += 4) {
        ++hot[indices[i]];
        ++hot[256 + indices[i + 1]];
        ++hot[512 + indices[i + 2]];
        ++hot[768 + indices[i + 3]];
      }
      for (; i < n; ++i) ++hot[indices[i]];
      // Positions for the entries that still want some and got pixels here.
      for (let k = 0; k < open.length; ++k) {
        const v = open[k];
        if (hotCount(hot, v) === snap[v]) continue;
        const positions = t.positions[v];
        for (let i = indices.indexOf(v); i >= 0 && positions.length < FIRST_POSITIONS;
             i = indices.indexOf(v, i + 1)) {
          positions.push(frame < 0 ? [x + i * step, y] : [x + i * step, y, frame]);
        }
        if (positions.length === FIRST_POSITIONS) open.splice(k--, 1);
      }
      const view = census.view, f = view.factor;
      if (y % f !== 0) return;
      const base = (y / f) * view.width, out = view.indices, ids = view.ids;
      if (f === 1 && step === 1) {
        out.set(indices, base + x);
        if (ids) ids.fill(t.id, base + x, base + x + n);
        return;
      }
      // Every f-th pixel of every f-th row: the first of the picture's
      // pixels that each view pixel stands for.
      if (step === 1) {
        for (let px = Math.ceil(x / f) * f; px < x + n; px += f) {
          out[base + px / f] = indices[px - x];
          if (ids) ids[base + px / f] = t.id;
        }
        return;
      }
      for (let i = 0; i < n; ++i) {
        const px = x + i * step;
        if (px % f !== 0) continue;
        out[base + px / f] = indices[i];
        if (ids) ids[base + px / f] = t.id;
      }
    },
    note(text) {
      if (!census.notes.includes(text)) census.notes.push(text);
    },
    // An animation's frames come in picture coordinates and paint over one
    // another in the picture; the counts are over all of them.
    frame(n) {
      census.frames = Math.max(census.frames, n + 1);
      frame = n;
    },
    table(id, table, entries, label) {
      current = tableFor(id);
      if (!current) {
        current = tableCounts(id, table, entries, label);
        census.tables.push(current);
      }
      if (id !== 0 && !census.view.ids) census.view.ids = new Uint8Array(census.view.indices.length);
    },
    finish() {
      fold();
      return census;
    },
  };
}

// The readers the page has, by the names formats/ gives them.
function pictureReaders() {
  const scope = typeof globalThis === 'object' ? globalThis : self;
  return ['Pcx', 'Png', 'Gif', 'Bmp', 'Ilbm']
      .filter(name => typeof scope[`is${name}`] === 'function')
      .map(name => ({is: scope[`is${name}`], read: scope[`read${name}`]}));
}

// The census of a File or Blob: null when no reader knows it. What the
// page gets is plain data, so that a worker can post it: the counts as
// decimal strings, the view's indices as a buffer to transfer.
async function censusOf(blob, readers = pictureReaders()) {
  const sink = makeCensus();
  let problem, failed = null;
  try {
    const head = new Uint8Array(await blob.slice(0, 64).arrayBuffer());
    const reader = readers.find(r => r.is(head));
    if (!reader) return null;
    problem = await reader.read(blob, sink);
  } catch (error) {
    // A file changed on disk since it was given can no longer be read.
    problem = `The file could not be read again for its picture (${error.name || error}).`;
    failed = String(error.name || error);
  }
  const census = sink.finish();
  if (!census.info) return {problem, info: null, failed};
  return {
    problem,
    info: census.info,
    notes: census.notes,
    total: census.total.toString(),
    frames: census.frames,
    view: census.view,
    tables: census.tables.map(t => ({
      id: t.id, table: t.table, entries: t.entries, label: t.label, alpha: t.alpha,
      counts: Array.from(t.counts, c => c.toString()), positions: t.positions})),
  };
}

// In a worker: one census a message, its view's buffers handed over.
if (typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope) {
  self.onmessage = async event => {
    const result = await censusOf(event.data.file);
    const transfer = result && result.view ? [result.view.indices.buffer] : [];
    if (result && result.view && result.view.ids) transfer.push(result.view.ids.buffer);
    self.postMessage({id: event.data.id, result}, transfer);
  };
}

if (typeof module === 'object') {
  module.exports = {makeCensus, censusOf, viewFactor, VIEW_SIDE, VIEW_PIXELS, FIRST_POSITIONS};
}

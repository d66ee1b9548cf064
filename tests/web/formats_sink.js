'use strict';
// A sink for the page's picture readers that keeps everything they give: the
// begin's info, the notes, the tables and each frame's indices, with a check
// that each pixel of a frame comes once and only inside it. summary() puts
// it in the form of tests/tools/format_reference.py.
const crypto = require('crypto');

function hex(bytes) {
  return bytes ? Buffer.from(bytes).toString('hex') : null;
}

function collector() {
  const got = {info: null, notes: [], tables: [], frames: [], faults: []};
  let tableId = 0;
  let current = null;
  const fault = (what) => {
    if (got.faults.length < 5) got.faults.push(what);
  };
  const open = (left, top, width, height) => {
    current = {
      left,
      top,
      width,
      height,
      table: null,
      raster: new Uint8Array(width * height),
      seen: new Uint8Array(width * height),
    };
    got.frames.push(current);
  };
  got.sink = {
    begin(info) {
      if (got.info) fault('begin twice');
      got.info = {
        ...info,
        table: new Uint8Array(info.table),
        alpha: info.alpha && new Uint8Array(info.alpha),
      };
      if (info.table.length !== info.entries * 3)
        fault(`a table of ${info.table.length} bytes for ${info.entries} entries`);
    },
    frame(n, left, top, width, height) {
      if (n !== got.frames.length) fault(`frame ${n} after ${got.frames.length} frames`);
      open(left, top, width, height);
    },
    table(id, table, entries, label) {
      tableId = id;
      if (id && !got.tables.some((t) => t.id === id))
        got.tables.push({id, entries, table: hex(table.subarray(0, entries * 3)), label});
    },
    row(y, x, step, indices) {
      if (!got.info) fault('a row before begin');
      if (!current) open(0, 0, got.info.width, got.info.height);
      const f = current;
      if (f.table === null) f.table = tableId;
      else if (f.table !== tableId) fault('a frame with rows of two tables');
      const fy = y - f.top;
      for (let i = 0; i < indices.length; i++) {
        const fx = x + i * step - f.left;
        if (fy < 0 || fy >= f.height || fx < 0 || fx >= f.width) {
          fault(`pixel (${x + i * step}, ${y}) outside its frame`);
          return;
        }
        const at = fy * f.width + fx;
        if (f.seen[at]++) fault(`pixel (${x + i * step}, ${y}) given twice`);
        f.raster[at] = indices[i];
      }
    },
    note(text) {
      if (got.notes.includes(text)) fault(`the note "${text}" twice`);
      got.notes.push(text);
    },
  };
  got.summary = () => {
    const frames = got.frames.map((f) => {
      const counts = {};
      for (const v of f.raster) counts[v] = (counts[v] || 0) + 1;
      return {
        left: f.left,
        top: f.top,
        width: f.width,
        height: f.height,
        table: f.table === null ? 0 : f.table,
        counts: Object.fromEntries(Object.keys(counts).map((k) => [k, counts[k]])),
        sha1: crypto.createHash('sha1').update(f.raster).digest('hex'),
      };
    });
    const i = got.info || {};
    return {
      format: i.format,
      width: i.width,
      height: i.height,
      entries: i.entries,
      table: hex(i.table),
      alpha: hex(i.alpha),
      tables: got.tables.map(({id, entries, table}) => ({id, entries, table})),
      frames,
    };
  };
  // Pixels of a frame never given (a reader that stopped early, or skipped some).
  got.missing = () => got.frames.reduce((n, f) => n + f.seen.reduce((m, s) => m + (s ? 0 : 1), 0), 0);
  return got;
}

module.exports = {collector};

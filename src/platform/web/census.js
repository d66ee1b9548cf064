// The census of a picture, for the page's table, its "where" and its
// picture: how many pixels each entry of each colour table has, the first
// positions of each, and the picture itself (its palette indices, reduced
// beyond a size). The census's own WebAssembly counts (src/page/census.cpp,
// CENSUS_MODULE): the readers of formats/ hand it their rows through a
// sink, and a PCX image's run-length data goes into it from the run's own
// reads, slice by slice as the run is done with them, so that one read of
// the file serves both. It runs in a worker where the browser gives one,
// else on the page itself; the same code either way.
'use strict';

// The picture is kept whole up to 4096 on a side and 1,048,576 pixels, and
// reduced beyond: a canvas shown costs the tab about 11 bytes a pixel.
const VIEW_SIDE = 4096, VIEW_PIXELS = 1 << 20;
// Positions kept for each entry, in reading order (CENSUS_POSITIONS).
const FIRST_POSITIONS = 8;
// Where a colour table's part lies in the module's record (CensusTable):
// its four tables of 64-bit counts, then the positions (x, y, frame), then
// how many of them each entry has.
const TABLE_POSITIONS = 8192, TABLE_FOUND = 32768;
// The module takes a row or data in pieces of at most this (CENSUS_PIECE_SIZE).
const PIECE = 1 << 16;

// The census's module, made once, with its exports under the names the
// page's program module would give them.
let censusModule = null;
async function theCensusModule() {
  if (!censusModule) {
    const bytes = Uint8Array.from(atob(CENSUS_MODULE), c => c.charCodeAt(0));
    const {instance} = await WebAssembly.instantiate(bytes, {});
    const m = {HEAPU8: new Uint8Array(instance.exports.memory.buffer)};
    for (const [name, value] of Object.entries(instance.exports)) m[`_${name}`] = value;
    m.__initialize();
    censusModule = m;
  }
  return censusModule;
}

function viewFactor(width, height) {
  let factor = Math.max(1, Math.ceil(width / VIEW_SIDE), Math.ceil(height / VIEW_SIDE));
  while (Math.ceil(width / factor) * Math.ceil(height / factor) > VIEW_PIXELS) ++factor;
  return factor;
}

// A colour table's part as the module left it: its counts and positions.
function tableOf(bytes) {
  const counts = new BigUint64Array(bytes.buffer, bytes.byteOffset, 1024);
  const at = new Int32Array(bytes.buffer, bytes.byteOffset + TABLE_POSITIONS, 256 * FIRST_POSITIONS * 3);
  const found = bytes.subarray(TABLE_FOUND, TABLE_FOUND + 256);
  return {
    counts: Array.from({length: 256}, (_, v) => counts[v] + counts[256 + v] + counts[512 + v] +
                                                counts[768 + v]),
    positions: Array.from({length: 256}, (_, v) => Array.from({length: found[v]}, (_, k) => {
      const p = (v * FIRST_POSITIONS + k) * 3;
      return at[p + 2] < 0 ? [at[p], at[p + 1]] : [at[p], at[p + 1], at[p + 2]];
    })),
  };
}

// A sink for a reader of formats/ (and the PCX data's own way in) over the
// module's census. finish() answers what the page shows: the counts as
// decimal strings, the positions, the picture kept.
function makeCensus(m) {
  const info = {value: null};
  const notes = [], tables = [];
  let current = null, frames = 0;
  const keep = () => {
    const at = m._tinvex_census_table();
    current.bytes = m.HEAPU8.slice(at, at + m._tinvex_census_table_size());
  };
  const sink = {
    begin(given) {
      info.value = given;
      const factor = viewFactor(given.width, given.height);
      sink.factor = factor;
      m._tinvex_census_begin(given.width, given.height, factor);
      current = {id: 0, table: given.table, entries: given.entries, label: 'the colour table',
                 alpha: given.alpha, bytes: null};
      tables.push(current);
    },
    row(y, x, step, indices) {
      const into = m._tinvex_census_indices();
      for (let from = 0; from < indices.length; from += PIECE) {
        const piece = indices.subarray(from, from + PIECE);
        m.HEAPU8.set(piece, into);
        m._tinvex_census_row(y, x + from * step, step, piece.length);
      }
    },
    note(text) {
      if (!notes.includes(text)) notes.push(text);
    },
    // An animation's frames come in picture coordinates and paint over one
    // another in the picture; the counts are over all of them.
    frame(n) {
      frames = Math.max(frames, n + 1);
      m._tinvex_census_frame(n);
    },
    // The rows that follow use table id: the one in use is set aside, the
    // other put back, or begun.
    table(id, table, entries, label) {
      if (current.id === id) return;
      keep();
      current = tables.find(t => t.id === id);
      if (current) {
        m.HEAPU8.set(current.bytes, m._tinvex_census_table());
      } else {
        current = {id, table, entries, label, alpha: null, bytes: null};
        tables.push(current);
        m._tinvex_census_new_table(id);
      }
    },
    finish(problem) {
      if (!info.value) return {problem, info: null};
      keep();
      const width = Math.ceil(info.value.width / sink.factor);
      const height = Math.ceil(info.value.height / sink.factor);
      const kept = width * height <= VIEW_PIXELS ? width * height : 0;
      const view = m._tinvex_census_view(), ids = m._tinvex_census_view_ids();
      let total = 0n;
      const parts = tables.map(t => {
        const {counts, positions} = tableOf(t.bytes);
        for (const c of counts) total += c;
        return {id: t.id, table: t.table, entries: t.entries, label: t.label, alpha: t.alpha,
                counts: counts.map(String), positions};
      });
      return {
        problem, info: info.value, notes, total: total.toString(), frames,
        view: {factor: sink.factor, width, height, indices: m.HEAPU8.slice(view, view + kept),
               ids: tables.length > 1 ? m.HEAPU8.slice(ids, ids + kept) : null},
        tables: parts,
      };
    },
  };
  return sink;
}

// The readers the page has for other formats, by the names formats/ gives
// them.
function pictureReaders() {
  const scope = typeof globalThis === 'object' ? globalThis : self;
  return ['Png', 'Gif', 'Bmp', 'Ilbm']
      .filter(name => typeof scope[`is${name}`] === 'function')
      .map(name => ({name, is: scope[`is${name}`], read: scope[`read${name}`]}));
}

// The census of a picture of another format, read by its reader; null
// when no reader knows it.
async function censusOf(blob, readers = pictureReaders()) {
  const sink = makeCensus(await theCensusModule());
  let problem, failed = false;
  try {
    const head = new Uint8Array(await blob.slice(0, 64).arrayBuffer());
    const reader = readers.find(r => r.is(head));
    if (!reader) return null;
    problem = await reader.read(blob, sink);
  } catch (error) {
    // A file changed on disk since it was given can no longer be read, nor
    // a File by WebKit's worker for a page opened from disk.
    problem = `The file could not be read again for its picture (${error.name || error}).`;
    failed = true;
  }
  return Object.assign(sink.finish(problem), {failed});
}

// A PCX image's header (its first 128 bytes) and its last 769 bytes (the
// marker and the colour table; null in a file too short for them): a line
// on why its picture cannot be read, or its picture begun on the sink and
// the census ready for its data.
function pcxBegin(head, tail, size, sink, m) {
  const word = at => head[at] | head[at + 1] << 8;
  if (size < 128) return 'The PCX file is shorter than its 128-byte header.';
  const bits = head[3], planes = head[65];
  if (bits !== 8 || planes !== 1) {
    return `The PCX file has ${planes} ${planes === 1 ? 'plane' : 'planes'} of ${bits} ` +
           `${bits === 1 ? 'bit' : 'bits'}; only 8 bits in one plane are read.`;
  }
  const width = word(8) - word(4) + 1, height = word(10) - word(6) + 1;
  if (width <= 0 || height <= 0) {
    return `The PCX file's header gives no picture: from (${word(4)}, ${word(6)}) to ` +
           `(${word(8)}, ${word(10)}).`;
  }
  if (size < 128 + 769 || !tail) return 'The PCX file is too short to hold a 256-colour table.';
  if (tail[0] !== 0x0C) return 'The PCX file has no 256-colour table at its end.';
  const coded = head[2] === 1;
  sink.begin({format: 'PCX', width, height, table: tail.slice(1), entries: 256, alpha: null,
              details: `PCX version ${head[1]}, 8 bits a pixel, ` +
                       `${coded ? 'run-length coded' : 'not coded'}, ${word(66)} bytes a line`});
  if (word(66) < width) {
    sink.note(`The header's bytes per line (${word(66)}) is less than the width (${width}); ` +
              'each line is taken as wide as the picture.');
  }
  m._tinvex_census_pcx_begin(Math.max(word(66), width), coded ? 1 : 0);
  return null;
}

// The census of a PCX image, fed its data as the run reads the file: give
// it each slice the run is done with (only those that go on from the last
// are taken); then finish, which reads itself what the run did not and
// answers the census.
async function pcxCensus(file, head, tail) {
  const m = await theCensusModule();
  const size = file.size, end = size - 769;
  const sink = makeCensus(m);
  const problem = pcxBegin(head, tail, size, sink, m);
  const into = m._tinvex_census_indices();
  let next = 128, whole = problem !== null;
  const feed = (bytes, from, to) => {
    for (let at = from; at < to && !whole; at += PIECE) {
      const piece = bytes.subarray(at, Math.min(to, at + PIECE));
      m.HEAPU8.set(piece, into);
      whole = m._tinvex_census_pcx_feed(piece.length) === 1;
    }
  };
  return {
    give(offset, bytes) {
      if (whole || offset > next || offset + bytes.length <= next) return;
      feed(bytes, next - offset, Math.min(bytes.length, end - offset));
      next = offset + bytes.length;
      if (next >= end) whole = true;
    },
    async finish() {
      if (problem !== null) return sink.finish(problem);
      try {
        const r = Slices.openSlices(file);
        Slices.seek(r, next);
        while (!whole && Slices.offset(r) < end) {
          const piece = await Slices.take(r, end - Slices.offset(r));
          if (!piece.length) break;
          feed(piece, 0, piece.length);
        }
      } catch (error) {
        return sink.finish(Slices.READ_FAILED);
      }
      const rows = m._tinvex_census_pcx_end(), last = m._tinvex_census_pcx_last();
      const height = (head[10] | head[11] << 8) - (head[6] | head[7] << 8) + 1;
      return sink.finish(rows >= height ? null
        : `The PCX file is cut short: its picture data ends ${last > 0 ? 'in' : 'after'} row ` +
          `${last > 0 ? rows + 1 : rows} of ${height}.`);
    },
  };
}

// What a census posts: plain data, its view's buffers handed over.
function transferOf(result) {
  const transfer = [];
  if (result && result.view) {
    transfer.push(result.view.indices.buffer);
    if (result.view.ids) transfer.push(result.view.ids.buffer);
  }
  return transfer;
}

// In a worker: a picture's census, read from its File; a PCX image's, from
// the slices the run is done with (each buffer handed back); or the run's
// reads (reads, read, pool, over), each slice into a buffer of the
// worker's own, which comes back to it once the census has the slice.
if (typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope) {
  const reads = new Map(), censuses = new Map();
  // The reads' buffers, kept from run to run (a buffer let go gives its
  // memory back only when the collector comes by): at most pool.buffers
  // at once; a read waits for one to come back.
  const pool = {free: [], made: 0, wanted: [], size: 0, buffers: 0};
  const obtain = async () => {
    for (;;) {
      if (pool.free.length) return pool.free.pop();
      if (pool.made < pool.buffers) {
        ++pool.made;
        return new ArrayBuffer(pool.size);
      }
      await new Promise(resolve => pool.wanted.push(resolve));
    }
  };
  const giveBack = buffer => {
    pool.free.push(buffer);
    if (pool.wanted.length) pool.wanted.shift()();
  };
  self.onmessage = async event => {
    const {id} = event.data;
    if (event.data.picture) {
      const result = await censusOf(event.data.picture);
      self.postMessage({id, result}, transferOf(result));
    } else if (event.data.reads) {
      if (pool.size !== event.data.slice) Object.assign(pool, {free: [], made: 0, size: event.data.slice});
      pool.buffers = event.data.buffers;
      reads.set(id, event.data.reads);
    } else if (event.data.read) {
      const file = reads.get(id), {start, length} = event.data.read;
      let buffer = null;
      try {
        const got = await Slices.readInto(file, start, length, Slices.BYOB ? await obtain() : null);
        buffer = got.buffer || got.bytes.buffer;
      } catch (error) {
        buffer = null; // the page reads the file itself
      }
      self.postMessage({id, read: {start, buffer}}, buffer ? [buffer] : []);
    } else if (event.data.pool) {
      if (Slices.BYOB && event.data.pool.byteLength === pool.size) giveBack(event.data.pool);
    } else if (event.data.over) {
      reads.delete(id);
    } else if (event.data.pcx) {
      const {file, head, tail} = event.data.pcx;
      censuses.set(id, pcxCensus(file, head, tail));
    } else if (event.data.slice) {
      const {offset, buffer, length, own} = event.data.slice;
      const census = censuses.get(id);
      if (census) (await census).give(offset, new Uint8Array(buffer, 0, length));
      self.postMessage({id, back: buffer, own}, [buffer]);
    } else if (event.data.end) {
      const census = await censuses.get(id);
      censuses.delete(id);
      const result = await census.finish();
      self.postMessage({id, result}, transferOf(result));
    }
  };
}

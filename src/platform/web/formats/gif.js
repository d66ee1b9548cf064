'use strict';
// GIF 87a and 89a: the main colour table and every frame's LZW data, read in
// slices and decoded as the sub-blocks come, one row of the frame kept. An
// animation's frames are given one after the other, each in its place on
// the picture; a frame with a colour table of its own says so through
// sink.table first.
var Slices = typeof module === 'object' ? require('./slices.js') : Slices;

// Interlaced rows: each pass's first row and step.
const GIF_PASSES = [
  [0, 8],
  [4, 8],
  [2, 4],
  [1, 2],
];

function isGif(head) {
  if (head.length < 6) return false;
  const s = String.fromCharCode(...head.subarray(0, 6));
  return s === 'GIF87a' || s === 'GIF89a';
}

function gifNewDecoder(min) {
  return {
    min,
    clear: 1 << min,
    size: min + 1,
    next: (1 << min) + 2,
    prev: -1,
    acc: 0,
    bits: 0,
    prefix: new Uint16Array(4096),
    suffix: new Uint8Array(4096),
    stack: new Uint8Array(4097),
    ended: false,
    bad: false,
  };
}

function gifRow(g, f, sink) {
  const row = f.line.subarray(0, f.shown);
  if (f.y < f.visibleRows && f.shown) {
    if (!g.noted) {
      const past = Slices.pastTable(row, g.activeEntries);
      if (past >= 0) {
        g.noted = true;
        sink.note(Slices.pastTableNote(row[past], g.activeEntries));
      }
    }
    sink.row(f.top + f.y, f.left, 1, row);
  }
  f.rows++;
  f.x = 0;
  if (f.rows === f.height) {
    f.done = true;
    return;
  }
  if (!f.interlace) {
    f.y++;
    return;
  }
  f.y += GIF_PASSES[f.pass][1];
  while (f.y >= f.height) f.y = GIF_PASSES[++f.pass][0];
}

// The codes in data[from, to), one sub-block; the pixels go into the frame.
function gifDecode(g, f, lz, data, from, to, sink) {
  const {prefix, suffix, stack, clear} = lz;
  const line = f.line;
  let {acc, bits, size, next, prev} = lz;
  let mask = (1 << size) - 1;
  for (let i = from; i < to && !f.done && !lz.ended; i++) {
    acc |= data[i] << bits;
    bits += 8;
    while (bits >= size) {
      const code = acc & mask;
      acc >>>= size;
      bits -= size;
      if (code === clear) {
        size = lz.min + 1;
        mask = (1 << size) - 1;
        next = clear + 2;
        prev = -1;
        continue;
      }
      if (code === clear + 1) {
        lz.ended = true;
        break;
      }
      let sp = 0,
        cur = code;
      if (prev === -1) {
        if (code > clear) {
          lz.bad = true;
          break;
        }
      } else if (code === next) {
        // The string of the code before and its own first byte.
        sp = 1;
        cur = prev;
      } else if (code > next) {
        lz.bad = true;
        break;
      }
      while (cur > clear) {
        stack[sp++] = suffix[cur];
        cur = prefix[cur];
      }
      stack[sp++] = cur;
      if (code === next) stack[0] = cur;
      if (prev !== -1 && next < 4096) {
        prefix[next] = prev;
        suffix[next] = cur;
        next++;
        if (next === 1 << size && size < 12) {
          size++;
          mask = (1 << size) - 1;
        }
      }
      prev = code;
      while (sp > 0) {
        line[f.x++] = stack[--sp];
        if (f.x === f.width) {
          gifRow(g, f, sink);
          if (f.done) break;
        }
      }
      if (f.done) break;
    }
    if (lz.bad) break;
  }
  Object.assign(lz, {acc, bits, size, next, prev});
}

// Skips an extension's or a finished frame's sub-blocks; false when the
// file ends first.
async function gifSkipBlocks(r) {
  for (;;) {
    if ((await Slices.ensure(r, 1)) < 1) return false;
    const n = r.buf[r.at];
    if (!n) {
      r.at++;
      return true;
    }
    if (Slices.left(r) < n + 1) return false;
    Slices.skip(r, n + 1);
  }
}

function gifTable(bytes) {
  return new Uint8Array(bytes);
}

async function gifFrame(g, r, sink) {
  const n = g.frames;
  const d = await Slices.bytes(r, 9);
  if (d.length < 9) return `The GIF file is cut short: it ends inside the header of frame ${n + 1}.`;
  const left = Slices.le16(d, 0),
    top = Slices.le16(d, 2),
    width = Slices.le16(d, 4),
    height = Slices.le16(d, 6);
  const flags = d[8];
  let local = null;
  if (flags & 0x80) {
    const entries = 2 << (flags & 7);
    local = gifTable(await Slices.bytes(r, entries * 3));
    if (local.length < entries * 3)
      return `The GIF file is cut short: it ends inside frame ${n + 1}'s colour table.`;
  }
  let tableId = 0,
    table = g.table,
    entries = g.entries;
  if (!g.begun) {
    if (!g.table && local) {
      // No main table: the first frame's own is the picture's.
      g.table = local;
      g.entries = local.length / 3;
      g.fromFrame = true;
      local = null;
    }
    g.begun = true;
    sink.begin({
      format: 'GIF',
      width: g.width,
      height: g.height,
      table: g.table || new Uint8Array(0),
      entries: g.entries,
      alpha: null,
      details: `GIF ${g.version}, ${g.fromFrame ? "its first frame's colour table" : `${g.entries}-entry colour table`}`,
    });
    table = g.table;
    entries = g.entries;
  }
  if (local) {
    tableId = g.nextId++;
    table = local;
    entries = local.length / 3;
  }
  if (tableId !== g.tableId) {
    const label = tableId ? `frame ${n + 1}'s own colour table` : "the file's colour table";
    sink.table(tableId, table || new Uint8Array(0), entries, label);
    g.tableId = tableId;
  }
  g.activeEntries = entries;
  const shown = Math.max(0, Math.min(width, g.width - left));
  const visibleRows = Math.max(0, Math.min(height, g.height - top));
  if ((shown < width || visibleRows < height) && !g.clipNoted) {
    g.clipNoted = true;
    sink.note(`Frame ${n + 1} reaches past the edge of the picture: its pixels outside it are not counted.`);
  }
  g.frames++;
  sink.frame(n, left, top, shown, visibleRows);
  const f = {
    left,
    top,
    width,
    height,
    shown,
    visibleRows,
    interlace: !!(flags & 0x40),
    line: new Uint8Array(width),
    x: 0,
    y: 0,
    rows: 0,
    pass: 0,
    done: width === 0 || height === 0,
  };
  if ((await Slices.ensure(r, 1)) < 1)
    return `The GIF file is cut short: it ends before frame ${n + 1}'s picture data.`;
  const min = r.buf[r.at++];
  if (min < 1 || min > 11)
    return `The GIF file is damaged: frame ${n + 1}'s picture data has a code size of ${min}.`;
  const lz = gifNewDecoder(min);
  const where = () => `after ${f.rows} of its ${height} rows`;
  for (;;) {
    if (r.buf.length - r.at < 256) await Slices.ensure(r, 256);
    const size = r.buf.length - r.at;
    if (size < 1 || size < r.buf[r.at] + 1) {
      // What there is of the last sub-block still counts.
      if (size > 1 && !f.done && !lz.ended) gifDecode(g, f, lz, r.buf, r.at + 1, r.buf.length, sink);
      return `The GIF file is cut short: frame ${n + 1}'s picture data ends ${where()}.`;
    }
    const count = r.buf[r.at];
    if (!count) {
      r.at++;
      break;
    }
    if (!f.done && !lz.ended) gifDecode(g, f, lz, r.buf, r.at + 1, r.at + 1 + count, sink);
    r.at += count + 1;
    if (lz.bad)
      return `The GIF file is damaged: frame ${n + 1}'s picture data has a code that is not in its table, ${where()}.`;
  }
  if (!f.done) return `The GIF file is damaged: frame ${n + 1}'s picture data stops ${where()}.`;
  return null;
}

async function gifRead(blob, sink) {
  const r = Slices.openSlices(blob);
  const head = await Slices.bytes(r, 13);
  if (!isGif(head)) return 'This is not a GIF file: it does not begin with GIF87a or GIF89a.';
  if (head.length < 13) return 'The GIF file is cut short: it ends inside its header.';
  const g = {
    version: String.fromCharCode(head[3], head[4], head[5]),
    width: Slices.le16(head, 6),
    height: Slices.le16(head, 8),
    table: null,
    entries: 0,
    begun: false,
    fromFrame: false,
    frames: 0,
    tableId: 0,
    nextId: 1,
    activeEntries: 0,
    noted: false,
    clipNoted: false,
  };
  if (head[10] & 0x80) {
    const entries = 2 << (head[10] & 7);
    g.table = gifTable(await Slices.bytes(r, entries * 3));
    g.entries = entries;
    if (g.table.length < entries * 3) return 'The GIF file is cut short: it ends inside its colour table.';
  }
  for (;;) {
    const at = Slices.offset(r);
    if ((await Slices.ensure(r, 2)) < 1) break;
    const block = r.buf[r.at++];
    if (block === 0x3b) break;
    if (block === 0x21) {
      r.at++;
      if (!(await gifSkipBlocks(r))) return 'The GIF file is cut short: it ends inside an extension block.';
    } else if (block === 0x2c) {
      const fault = await gifFrame(g, r, sink);
      if (fault) return fault;
    } else {
      return `The GIF file is damaged: at byte ${at} it has a block of an unknown kind (${block}).`;
    }
  }
  // A file that ends after a whole frame without its closing byte is read
  // as browsers read it: whole.
  if (!g.frames) return 'The GIF file holds no picture: it has no image block.';
  return null;
}

async function readGif(blob, sink) {
  return Slices.guarded(() => gifRead(blob, sink));
}

if (typeof module === 'object') module.exports = {isGif, readGif};

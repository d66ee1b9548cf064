'use strict';
// BMP with a colour table: 1, 4 or 8 bits a pixel, stored plainly or as RLE8
// or RLE4, bottom-up or top-down, under an OS/2 or a Windows header. Rows
// are read in slices and given as they are stored (bottom-up files from the
// last row up); one row is kept.
var Slices = typeof module === 'object' ? require('./slices.js') : Slices;

const BMP_COMPRESSIONS = {3: 'bit fields', 4: 'JPEG', 5: 'PNG'};

function isBmp(head) {
  return (
    head.length >= 18 &&
    head[0] === 0x42 &&
    head[1] === 0x4d &&
    [12, 16, 40, 52, 56, 64, 108, 124].includes(Slices.le32(head, 14))
  );
}

// Where the data stopped, in words.
function bmpWhere(b) {
  return `after ${b.done} of its ${b.height} rows`;
}

function bmpGive(b, sink, stored, indices) {
  const y = b.bottomUp ? b.height - 1 - stored : stored;
  if (!b.noted) {
    const past = Slices.pastTable(indices, b.entries);
    if (past >= 0) {
      b.noted = true;
      sink.note(Slices.pastTableNote(indices[past], b.entries));
    }
  }
  sink.row(y, 0, 1, indices);
  b.done++;
}

function bmpUnpack(b, data) {
  const out = b.line,
    w = b.width;
  if (b.bits === 4) {
    for (let i = 0; i < w; i++) out[i] = (data[i >> 1] >> (i & 1 ? 0 : 4)) & 15;
  } else {
    for (let i = 0; i < w; i++) out[i] = (data[i >> 3] >> (7 - (i & 7))) & 1;
  }
  return out;
}

async function bmpPlain(b, r, sink) {
  const stride = Math.ceil((b.width * b.bits) / 32) * 4;
  const need = Math.ceil((b.width * b.bits) / 8);
  const spare = new Uint8Array(stride);
  while (b.done < b.height) {
    const data = await Slices.bytes(r, stride, spare);
    // The last row's padding may be left off.
    if (data.length < need) return `The BMP file is cut short: its picture data ends ${bmpWhere(b)}.`;
    bmpGive(b, sink, b.done, b.bits === 8 ? data.subarray(0, b.width) : bmpUnpack(b, data));
  }
  return null;
}

// Run-length data: the current stored row fills in b.line; pixels a jump or
// an early end passes over are index 0.
async function bmpRuns(b, r, sink) {
  const line = b.line,
    w = b.width,
    four = b.bits === 4;
  // Encoders (ImageMagick's among them) code a row's padding up to its four
  // bytes as pixels too; only runs past that are worth a note.
  const stride = (Math.ceil((w * b.bits) / 32) * 32) / b.bits;
  let x = 0,
    row = 0,
    skipped = false,
    clipped = false;
  const endRow = () => {
    if (x < w) skipped = true;
    bmpGive(b, sink, row, line);
    line.fill(0);
    row++;
    x = 0;
  };
  const pastPicture = () =>
    `The BMP file is damaged: its run-length data goes on past the last of its ${b.height} rows.`;
  let fault = null;
  for (;;) {
    if (r.buf.length - r.at < 260) await Slices.ensure(r, 260);
    const buf = r.buf,
      at = r.at,
      have = buf.length - at;
    if (have < 2) break;
    const count = buf[at],
      value = buf[at + 1];
    if (count) {
      if (row >= b.height) {
        fault = pastPicture();
        break;
      }
      const end = Math.min(w, x + count);
      if (x + count > stride) clipped = true;
      if (four) for (let i = 0; x < end; i++) line[x++] = i & 1 ? value & 15 : value >> 4;
      else line.fill(value, x, end);
      x = end;
      r.at += 2;
    } else if (value === 0) {
      r.at += 2;
      if (row < b.height) endRow();
    } else if (value === 1) {
      r.at += 2;
      while (row < b.height) endRow();
      break;
    } else if (value === 2) {
      if (have < 4) break;
      const dx = buf[at + 2],
        dy = buf[at + 3];
      r.at += 4;
      for (let i = 0; i < dy && row < b.height; i++) {
        const keep = x;
        endRow();
        x = keep;
      }
      if (dx || dy) skipped = true;
      x = Math.min(w, x + dx);
    } else {
      const size = four ? (value + 1) >> 1 : value;
      const padded = size + (size & 1);
      if (have < 2 + padded) break;
      if (row >= b.height) {
        fault = pastPicture();
        break;
      }
      const end = Math.min(w, x + value);
      if (x + value > stride) clipped = true;
      for (let i = 0; x < end; i++)
        line[x++] = four ? (buf[at + 2 + (i >> 1)] >> (i & 1 ? 0 : 4)) & 15 : buf[at + 2 + i];
      r.at += 2 + padded;
    }
  }
  if (!fault && row < b.height) {
    // The data ended without its end-of-picture code: the rows not reached are missing.
    fault = `The BMP file is cut short: its run-length data ends ${bmpWhere(b)}.`;
  }
  if (skipped && !fault)
    sink.note("Some pixels are passed over by the BMP file's run-length data; they are counted as index 0.");
  if (clipped)
    sink.note(
      "Some of the BMP file's runs reach past the end of their row; the pixels past it are not counted.",
    );
  return fault;
}

async function bmpRead(blob, sink) {
  const r = Slices.openSlices(blob);
  const head = await Slices.bytes(r, 18);
  if (head.length < 18 || head[0] !== 0x42 || head[1] !== 0x4d)
    return 'This is not a BMP file: it does not begin with BM and a header size.';
  const offBits = Slices.le32(head, 10),
    size = Slices.le32(head, 14);
  const h = await Slices.bytes(r, size - 4);
  if (h.length < size - 4) return 'The BMP file is cut short: it ends inside its header.';
  const b = {width: 0, height: 0, bits: 0, entries: 0, bottomUp: true, noted: false, done: 0};
  let compression = 0,
    used = 0,
    quad = true,
    kind;
  if (size === 12) {
    b.width = Slices.le16(h, 0);
    b.height = Slices.le16(h, 2);
    b.bits = Slices.le16(h, 6);
    quad = false;
    kind = 'OS/2 1.x';
  } else if ([16, 40, 52, 56, 64, 108, 124].includes(size)) {
    b.width = Slices.le32(h, 0) | 0;
    b.height = Slices.le32(h, 4) | 0;
    b.bits = Slices.le16(h, 10);
    if (size >= 20) compression = Slices.le32(h, 12);
    if (size >= 36) used = Slices.le32(h, 28);
    kind =
      size === 16 || size === 64
        ? 'OS/2 2.x'
        : {40: 'Windows', 52: 'Windows', 56: 'Windows', 108: 'Windows V4', 124: 'Windows V5'}[size];
    if (b.height < 0) {
      b.height = -b.height;
      b.bottomUp = false;
    }
  } else {
    return `The BMP file has a header of ${size} bytes, which no BMP writer this page knows of makes.`;
  }
  if (b.bits > 8)
    return `The BMP file holds a true-colour picture (${b.bits} bits a pixel), not one with a colour table: it has no palette entries to count.`;
  if (![1, 4, 8].includes(b.bits))
    return `The BMP file is damaged: ${b.bits} bits a pixel is not a depth this page reads.`;
  const os2 = size === 16 || size === 64;
  const plain = compression === 0;
  const rle = (compression === 1 && b.bits === 8) || (compression === 2 && b.bits === 4);
  if (!plain && !rle) {
    const what = os2 && compression === 3 ? 'Huffman' : BMP_COMPRESSIONS[compression];
    return `The BMP file's pixels are stored in a way this page does not read (${what ? what : `compression ${compression}`} at ${b.bits} bits a pixel).`;
  }
  if (b.width <= 0 || b.height <= 0)
    return `The BMP file is damaged: its picture is ${b.width}×${b.height} pixels.`;
  if (b.width > Slices.MAX_WIDTH)
    return `The BMP file says its picture is ${b.width} pixels wide, wider than the ${Slices.MAX_WIDTH} this page reads.`;
  const step = quad ? 4 : 3;
  b.entries = Math.min(used || 1 << b.bits, 1 << b.bits);
  // A table is never longer than the room before the pixels: netpbm's OS/2
  // files, which have no count of entries, hold only the colours used.
  const room = Math.floor((offBits - 14 - size) / step);
  if (room > 0 && room < b.entries) b.entries = room;
  const stored = await Slices.bytes(r, b.entries * step);
  if (stored.length < b.entries * step) return 'The BMP file is cut short: it ends inside its colour table.';
  const table = new Uint8Array(b.entries * 3);
  for (let i = 0; i < b.entries; i++) {
    table[i * 3] = stored[i * step + 2];
    table[i * 3 + 1] = stored[i * step + 1];
    table[i * 3 + 2] = stored[i * step];
  }
  const bits = b.bits === 1 ? '1 bit' : `${b.bits} bits`;
  const how = plain ? 'uncompressed' : `RLE${b.bits}`;
  sink.begin({
    format: 'BMP',
    width: b.width,
    height: b.height,
    table,
    entries: b.entries,
    alpha: null,
    details: `BMP (${kind}), ${bits} a pixel, ${how}, ${b.bottomUp ? 'bottom-up' : 'top-down'}`,
  });
  b.line = new Uint8Array(b.width);
  Slices.seek(r, offBits);
  if (offBits >= blob.size) return `The BMP file is cut short: its picture data ends ${bmpWhere(b)}.`;
  return plain ? bmpPlain(b, r, sink) : bmpRuns(b, r, sink);
}

async function readBmp(blob, sink) {
  return Slices.guarded(() => bmpRead(blob, sink));
}

if (typeof module === 'object') module.exports = {isBmp, readBmp};

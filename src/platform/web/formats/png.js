'use strict';
// PNG pictures with a palette (colour type 3, 1, 2, 4 or 8 bits a pixel,
// interlaced or not), read chunk by chunk in slices. The picture data goes
// through the browser's own inflater as it comes; each row is unfiltered
// against the one before it and handed on, so only two rows are kept.
var Slices = typeof module === 'object' ? require('./slices.js') : Slices;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const PNG_COLOUR_TYPES = {
  0: 'a greyscale picture',
  2: 'a true-colour picture',
  4: 'a greyscale picture with transparency',
  6: 'a true-colour picture with transparency',
};
// Adam7: each pass's first column and row and its steps.
const PNG_PASSES = [
  [0, 0, 8, 8],
  [4, 0, 8, 8],
  [0, 4, 4, 8],
  [2, 0, 4, 4],
  [0, 2, 2, 4],
  [1, 0, 2, 2],
  [0, 1, 1, 2],
];

// CRC-32 eight bytes a step (eight tables of 256): the check runs over every
// byte of the file, so it must keep up with the reading.
const PNG_CRC = (() => {
  const t = new Uint32Array(8 * 256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  for (let n = 0; n < 256; n++)
    for (let k = 1; k < 8; k++)
      t[k * 256 + n] = (t[(k - 1) * 256 + n] >>> 8) ^ t[t[(k - 1) * 256 + n] & 0xff];
  return t;
})();

// Whole words are loaded where the machine is little-endian (every one a
// browser runs on, but it is asked): two loads for eight bytes, not eight.
const PNG_LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function pngCrc(crc, b) {
  const t = PNG_CRC;
  let c = crc,
    i = 0;
  if (PNG_LITTLE) {
    const off = b.byteOffset;
    for (; i < b.length && (off + i) & 3; i++) c = t[(c ^ b[i]) & 0xff] ^ (c >>> 8);
    const words = ((b.length - i) >> 3) << 1;
    if (words) {
      const w = new Int32Array(b.buffer, off + i, words);
      for (let k = 0; k < words; k += 2) {
        const a = c ^ w[k],
          d = w[k + 1];
        c =
          t[1792 + (a & 0xff)] ^
          t[1536 + ((a >>> 8) & 0xff)] ^
          t[1280 + ((a >>> 16) & 0xff)] ^
          t[1024 + (a >>> 24)] ^
          t[768 + (d & 0xff)] ^
          t[512 + ((d >>> 8) & 0xff)] ^
          t[256 + ((d >>> 16) & 0xff)] ^
          t[d >>> 24];
      }
      i += words * 4;
    }
  }
  for (; i < b.length; i++) c = t[(c ^ b[i]) & 0xff] ^ (c >>> 8);
  return c >>> 0;
}

function isPng(head) {
  return head.length >= 8 && PNG_SIGNATURE.every((v, i) => head[i] === v);
}

// Where the picture data stopped, in words.
function pngWhere(png) {
  if (png.interlace) return `in pass ${png.pass + 1} of the 7 of its interlacing`;
  return `after row ${png.row} of ${png.height}`;
}

function pngStartPass(png) {
  while (png.pass < (png.interlace ? 7 : 1)) {
    const [x0, y0, dx, dy] = png.interlace ? PNG_PASSES[png.pass] : [0, 0, 1, 1];
    png.passWidth = Math.ceil((png.width - x0) / dx);
    png.passHeight = Math.ceil((png.height - y0) / dy);
    if (png.passWidth > 0 && png.passHeight > 0) {
      png.rowBytes = Math.ceil((png.passWidth * png.depth) / 8);
      png.prev.fill(0, 0, png.rowBytes + 1);
      png.fill = 0;
      png.row = 0;
      return;
    }
    png.pass++;
  }
  png.done = true;
}

// line[0] and prev[0] stay 0: the byte left of the first is 0.
function pngUnfilter(filter, line, prev, n) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (let i = 1; i <= n; i++) line[i] += line[i - 1];
      return true;
    case 2:
      for (let i = 1; i <= n; i++) line[i] += prev[i];
      return true;
    case 3:
      for (let i = 1; i <= n; i++) line[i] += (line[i - 1] + prev[i]) >> 1;
      return true;
    case 4: {
      // Paeth without branches (twice as fast as the plain form, whose
      // branches a picture's noise defeats): masks pick a, b or c.
      let a = 0,
        c = 0;
      for (let i = 1; i <= n; i++) {
        const b = prev[i];
        let pa = b - c,
          pb = a - c,
          pc = pa + pb;
        pa = (pa ^ (pa >> 31)) - (pa >> 31);
        pb = (pb ^ (pb >> 31)) - (pb >> 31);
        pc = (pc ^ (pc >> 31)) - (pc >> 31);
        const notA = ((pb - pa) | (pc - pa)) >> 31,
          useB = ~((pc - pb) >> 31);
        a = (line[i] + ((a & ~notA) | (notA & ((b & useB) | (c & ~useB))))) & 255;
        line[i] = a;
        c = b;
      }
      return true;
    }
  }
  return false;
}

function pngRow(png, sink) {
  if (!pngUnfilter(png.filter, png.line, png.prev, png.rowBytes)) {
    png.fault = `The PNG file is damaged: row ${png.row + 1} of its picture data has the unknown filter type ${png.filter}.`;
    return;
  }
  const w = png.passWidth,
    d = png.depth;
  let indices;
  if (d === 8) {
    indices = png.line.subarray(1, 1 + w);
  } else {
    const line = png.line,
      out = png.indices,
      mask = (1 << d) - 1,
      per = 8 / d;
    for (let i = 0; i < w; i++) {
      const bit = (i % per) * d;
      out[i] = (line[1 + ((i / per) | 0)] >> (8 - d - bit)) & mask;
    }
    indices = out.subarray(0, w);
  }
  if (!png.noted) {
    const past = Slices.pastTable(indices, png.entries);
    if (past >= 0) {
      png.noted = true;
      sink.note(Slices.pastTableNote(indices[past], png.entries));
    }
  }
  if (png.interlace) {
    const [x0, y0, dx, dy] = PNG_PASSES[png.pass];
    sink.row(y0 + png.row * dy, x0, dx, indices);
  } else {
    sink.row(png.row, 0, 1, indices);
  }
  const t = png.prev;
  png.prev = png.line;
  png.line = t;
  png.row++;
  png.fill = 0;
  if (png.row === png.passHeight) {
    png.pass++;
    pngStartPass(png);
  }
}

// Inflated bytes, in whatever pieces the inflater gives them.
function pngFeed(png, sink, data) {
  let i = 0;
  while (i < data.length && !png.done && !png.fault) {
    if (png.fill === 0) {
      png.filter = data[i++];
      png.fill = 1;
      continue;
    }
    const n = Math.min(png.rowBytes + 1 - png.fill, data.length - i);
    png.line.set(data.subarray(i, i + n), png.fill);
    i += n;
    png.fill += n;
    if (png.fill === png.rowBytes + 1) pngRow(png, sink);
  }
}

// The browser's inflater with our row reader on its output: the file's
// chunks are written into it while its output is read, side by side.
function pngInflater(png, sink) {
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const z = {writer, failed: false, queued: 0, pending: [], stage: null, staged: 0, size: 0,
             batches: [], sent: 0, made: 0};
  writer.closed.catch(() => {});
  z.finished = (async () => {
    try {
      for (;;) {
        let step;
        try {
          step = await reader.read();
        } catch (error) {
          z.failed = true;
          return;
        }
        if (step.done) return;
        z.made += step.value.length;
        pngFeed(png, sink, step.value);
      }
    } finally {
      // Nothing more is read: the writer must not wait for us.
      reader.cancel().catch(() => {});
    }
  })();
  return z;
}

// The inflater pays for each piece it is given (node's most of all), and
// encoders write IDAT chunks of 8 to 64 KB: pieces are gathered into writes
// of up to PNG_BATCH bytes, up to PNG_QUEUED of them waiting in its queue,
// so that it never waits while this side checks CRCs and reads. But it
// makes all the output of one write before any of it is read, and deflate
// can make a thousand bytes of one: so each write is sized to make about
// PNG_MADE bytes at the rate the data so far has made (the first one
// small), and a file of flat colour that unpacks to gigabytes takes no
// more memory than any other. The pieces are views of the file's slices,
// which the next read may reuse, so every byte is copied into a batch; a
// batch the inflater is done with takes the next bytes.
const PNG_BATCH = 64 << 10;
const PNG_FIRST = 4 << 10;
const PNG_MADE = 4 << 20;
const PNG_QUEUED = 8 << 20;

function pngSend(z, data) {
  z.queued += data.length;
  z.pending.push(
    z.writer.write(data).then(
      () => {
        // Writes end in the order they were made.
        z.queued -= data.length;
        z.sent += data.length;
        z.pending.shift();
        z.batches.push(data.buffer);
      },
      () => {
        z.failed = true;
      },
    ),
  );
}

function pngFlush(z) {
  if (z.staged && !z.failed) pngSend(z, z.stage.subarray(0, z.staged));
  z.stage = null;
  z.staged = 0;
}

// The next write's size: PNG_MADE bytes of output at the rate so far.
function pngBatchSize(z) {
  if (!z.sent) return PNG_FIRST;
  const size = Math.floor((PNG_MADE * z.sent) / Math.max(z.made, 1));
  return Math.max(PNG_FIRST, Math.min(PNG_BATCH, size));
}

async function pngWrite(z, piece) {
  let at = 0;
  while (at < piece.length && !z.failed) {
    // Data that unpacks far more than it takes waits for its output to be read.
    while (z.queued && (z.queued > PNG_QUEUED || z.size < PNG_BATCH) && !z.failed)
      await z.pending[0];
    if (!z.stage) {
      z.stage = new Uint8Array(z.batches.pop() || new ArrayBuffer(PNG_BATCH));
      z.size = pngBatchSize(z);
    }
    const n = Math.min(z.size - z.staged, piece.length - at);
    z.stage.set(piece.subarray(at, at + n), z.staged);
    z.staged += n;
    at += n;
    if (z.staged === z.size) pngFlush(z);
  }
}

async function pngFinish(z, abort) {
  if (!z) return;
  try {
    if (abort) {
      await z.writer.abort();
    } else {
      pngFlush(z);
      await z.writer.close();
    }
  } catch (error) {
    z.failed = true;
  }
  await z.finished;
}

function pngHeader(png, data) {
  if (data.length !== 13) return 'The PNG file is damaged: its IHDR chunk has the wrong length.';
  png.width = Slices.be32(data, 0);
  png.height = Slices.be32(data, 4);
  png.depth = data[8];
  png.interlace = data[12];
  const type = data[9];
  if (type !== 3) {
    const what = PNG_COLOUR_TYPES[type];
    if (what)
      return `The PNG file holds ${what}, not one with a colour table: it has no palette entries to count.`;
    return `The PNG file is damaged: its colour type ${type} is not one of PNG's.`;
  }
  if (![1, 2, 4, 8].includes(png.depth))
    return `The PNG file is damaged: ${png.depth} bits a pixel is not a depth a PNG with a colour table has.`;
  if (!png.width || !png.height || png.width > 0x7fffffff || png.height > 0x7fffffff)
    return `The PNG file is damaged: its picture is ${png.width}×${png.height} pixels.`;
  if (data[10] !== 0 || data[11] !== 0 || png.interlace > 1)
    return 'The PNG file is damaged: its header names a compression, filter or interlacing that PNG does not have.';
  if (png.width > Slices.MAX_WIDTH)
    return `The PNG file says its picture is ${png.width} pixels wide, wider than the ${Slices.MAX_WIDTH} this page reads.`;
  return null;
}

function pngBegin(png, sink) {
  const rowBytes = Math.ceil((png.width * png.depth) / 8);
  png.line = new Uint8Array(rowBytes + 1);
  png.prev = new Uint8Array(rowBytes + 1);
  png.indices = new Uint8Array(png.width);
  png.pass = 0;
  pngStartPass(png);
  const bits = png.depth === 1 ? '1 bit' : `${png.depth} bits`;
  sink.begin({
    format: 'PNG',
    width: png.width,
    height: png.height,
    table: png.table,
    entries: png.entries,
    alpha: png.alpha,
    details: `PNG, ${bits} a pixel${png.interlace ? ', interlaced' : ''}`,
  });
}

// A chunk's data, streamed through the check and, for IDAT, the inflater.
// Gives false when the file ends first.
async function pngStream(r, length, crc, z) {
  let left = length;
  while (left > 0) {
    const piece = await Slices.take(r, left);
    if (!piece.length) return false;
    // The inflater first, so that it works while the check runs.
    if (z) await pngWrite(z, piece);
    crc.value = pngCrc(crc.value, piece);
    left -= piece.length;
  }
  return true;
}

async function pngRead(blob, sink) {
  const r = Slices.openSlices(blob);
  if (!isPng(await Slices.bytes(r, 8)))
    return 'This is not a PNG file: it does not begin with the PNG signature.';
  const png = {
    width: 0,
    height: 0,
    table: null,
    entries: 0,
    alpha: null,
    noted: false,
    done: false,
    fault: null,
  };
  let z = null;
  let first = true;
  const cut = async () => {
    await pngFinish(z, false);
    if (z && !png.done) return `The PNG file is cut short: its picture data ends ${pngWhere(png)}.`;
    return 'The PNG file is cut short: it ends before its closing IEND chunk.';
  };
  for (;;) {
    const at = Slices.offset(r);
    const head = await Slices.bytes(r, 8);
    if (head.length < 8) return cut();
    const length = Slices.be32(head, 0);
    const type = Slices.fourcc(head, 4);
    if (first && type !== 'IHDR') return 'The PNG file is damaged: it does not begin with its IHDR chunk.';
    first = false;
    if (length > 0x7fffffff)
      return `The PNG file is damaged: its ${type} chunk at byte ${at} has an impossible length.`;
    const crc = {value: pngCrc(0xffffffff, head.subarray(4, 8))};
    let data = null;
    if (type === 'IDAT') {
      if (!png.table) return 'The PNG file has no colour table (PLTE chunk) before its picture data.';
      if (!z) {
        pngBegin(png, sink);
        z = pngInflater(png, sink);
      }
      if (!(await pngStream(r, length, crc, z))) return cut();
    } else if (type === 'IHDR' || type === 'PLTE' || type === 'tRNS') {
      // Their limits are far below this (13, 768 and 256 bytes).
      if (length > 1024 || (type === 'IHDR' && at !== 8)) {
        await pngFinish(z, true);
        return `The PNG file is damaged: its ${type} chunk at byte ${at} is not one PNG allows there.`;
      }
      data = new Uint8Array(await Slices.bytes(r, length));
      if (data.length < length) return cut();
      crc.value = pngCrc(crc.value, data);
    } else if (!(await pngStream(r, length, crc, null))) {
      return cut();
    }
    const tail = await Slices.bytes(r, 4);
    if (tail.length < 4) return cut();
    if ((crc.value ^ 0xffffffff) >>> 0 !== Slices.be32(tail, 0)) {
      await pngFinish(z, true);
      return `The PNG file is damaged: its ${type} chunk at byte ${at} fails its CRC check.`;
    }
    let fault = null;
    if (type === 'IHDR') {
      fault = pngHeader(png, data);
    } else if (type === 'PLTE') {
      if (!png.table) {
        if (length % 3 || length === 0 || length > 768)
          fault = `The PNG file is damaged: its colour table (PLTE) is ${length} bytes long.`;
        png.table = data;
        png.entries = (length / 3) | 0;
      }
    } else if (type === 'tRNS') {
      if (png.table && !z && !png.alpha) {
        png.alpha = new Uint8Array(png.entries).fill(255);
        png.alpha.set(data.subarray(0, png.entries));
      }
    } else if (type === 'IEND') {
      break;
    } else if (type.charCodeAt(0) < 97 && type !== 'IDAT') {
      fault = `The PNG file has a chunk this page does not know, ${type}, that its picture needs.`;
    }
    if (fault) {
      await pngFinish(z, true);
      return fault;
    }
  }
  if (!z) return 'The PNG file holds no picture data (no IDAT chunk).';
  await pngFinish(z, false);
  if (png.fault) return png.fault;
  if (!png.done) {
    if (z.failed) return `The PNG file's compressed picture data is damaged: it breaks off ${pngWhere(png)}.`;
    return `The PNG file's picture data ends too soon, ${pngWhere(png)}.`;
  }
  if (z.failed)
    sink.note("The PNG file's compressed data is damaged after its last row; every row was read.");
  return null;
}

async function readPng(blob, sink) {
  return Slices.guarded(() => pngRead(blob, sink));
}

if (typeof module === 'object') module.exports = {isPng, readPng};

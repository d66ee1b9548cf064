'use strict';
// IFF pictures as Deluxe Paint writes them: FORM ILBM (1 to 8 bit planes
// interleaved row by row, a mask plane skipped) and the chunky FORM PBM of
// its PC version (a byte a pixel), each stored plainly or with ByteRun1.
// The BODY is read in slices and decoded a row at a time.
var Slices = typeof module === 'object' ? require('./slices.js') : Slices;

function isIlbm(head) {
  if (head.length < 12 || Slices.fourcc(head, 0) !== 'FORM') return false;
  const type = Slices.fourcc(head, 8);
  return type === 'ILBM' || type === 'PBM ';
}

// One stored row (all its planes and the mask) to indices.
function ilbmIndices(p, data) {
  if (p.chunky) return data.subarray(0, p.width);
  const out = p.line,
    w = p.width,
    planes = p.planes,
    bytes = p.planeBytes;
  for (let x = 0; x < w; x++) {
    const at = x >> 3,
      shift = 7 - (x & 7);
    let v = 0;
    for (let k = 0; k < planes; k++) v |= ((data[k * bytes + at] >> shift) & 1) << k;
    out[x] = v;
  }
  return out;
}

function ilbmGive(p, sink, data) {
  const indices = ilbmIndices(p, data);
  if (!p.noted) {
    const past = Slices.pastTable(indices, p.entries);
    if (past >= 0) {
      p.noted = true;
      sink.note(Slices.pastTableNote(indices[past], p.entries));
    }
  }
  sink.row(p.row++, 0, 1, indices);
}

// The BODY's rows, from its length bytes of data on.
async function ilbmBody(p, r, sink, length) {
  const end = Math.min(r.size, Slices.offset(r) + length);
  const stored = p.stored;
  if (!p.packed) {
    while (p.row < p.height && Slices.offset(r) + p.rowBytes <= end)
      ilbmGive(p, sink, await Slices.bytes(r, p.rowBytes, stored));
    return;
  }
  // ByteRun1: n < 128 copies n + 1 bytes, n > 128 repeats the next byte
  // 257 - n times, 128 does nothing. A run may reach into the next row.
  let fill = 0;
  while (p.row < p.height) {
    if (r.buf.length - r.at < 130) await Slices.ensure(r, 130);
    const buf = r.buf,
      at = r.at,
      have = Math.min(buf.length - at, end - Slices.offset(r));
    if (have < 1) return;
    const n = buf[at];
    if (n < 128) {
      let count = n + 1;
      if (have < count + 1) return;
      let from = at + 1;
      while (count > 0 && p.row < p.height) {
        const part = Math.min(count, p.rowBytes - fill);
        stored.set(buf.subarray(from, from + part), fill);
        fill += part;
        from += part;
        count -= part;
        if (fill === p.rowBytes) {
          ilbmGive(p, sink, stored);
          fill = 0;
        }
      }
      r.at += n + 2;
    } else if (n > 128) {
      if (have < 2) return;
      let count = 257 - n;
      const v = buf[at + 1];
      while (count > 0 && p.row < p.height) {
        const part = Math.min(count, p.rowBytes - fill);
        stored.fill(v, fill, fill + part);
        fill += part;
        count -= part;
        if (fill === p.rowBytes) {
          ilbmGive(p, sink, stored);
          fill = 0;
        }
      }
      r.at += 2;
    } else {
      r.at += 1;
    }
  }
}

function ilbmHeader(p, d, camg) {
  p.width = Slices.be16(d, 0);
  p.height = Slices.be16(d, 2);
  p.planes = d[8];
  p.masking = d[9];
  p.packed = d[10] === 1;
  const name = p.chunky ? 'PBM' : 'ILBM';
  if (d[10] > 1)
    return `The ${name} file's picture data is compressed in a way this page does not read (method ${d[10]}).`;
  if (camg & 0x800)
    return `The ${name} file holds a HAM picture, whose pixels are not palette entries: there are none to count.`;
  if (p.planes > 8)
    return `The ${name} file holds a true-colour picture (${p.planes} bit planes), not one with a colour table: it has no palette entries to count.`;
  if (p.chunky && p.planes !== 8)
    return `The PBM file is damaged: it has ${p.planes} bit planes where a PBM has 8.`;
  if (!p.planes || !p.width || !p.height)
    return `The ${name} file is damaged: its picture is ${p.width}×${p.height} pixels in ${p.planes} bit planes.`;
  if (p.chunky) {
    p.rowBytes = p.width + (p.width & 1);
  } else {
    p.planeBytes = ((p.width + 15) >> 4) << 1;
    p.rowBytes = p.planeBytes * (p.planes + (p.masking === 1 ? 1 : 0));
  }
  return null;
}

async function ilbmRead(blob, sink) {
  const r = Slices.openSlices(blob);
  const head = await Slices.bytes(r, 12);
  if (!isIlbm(head))
    return 'This is not an IFF ILBM or PBM file: it does not begin with FORM and ILBM or PBM.';
  const p = {chunky: Slices.fourcc(head, 8) === 'PBM ', entries: 0, noted: false, row: 0};
  const name = p.chunky ? 'PBM' : 'ILBM';
  const formEnd = Math.min(r.size, 8 + Slices.be32(head, 4));
  let bmhd = null,
    table = new Uint8Array(0),
    camg = 0;
  for (;;) {
    const at = Slices.offset(r);
    if (at + 8 > formEnd) return `The ${name} file holds no picture data (no BODY chunk).`;
    const c = await Slices.bytes(r, 8);
    const id = Slices.fourcc(c, 0),
      length = Slices.be32(c, 4);
    const fileLeft = r.size - Slices.offset(r);
    const cut = `The ${name} file is cut short: its ${id.trim()} chunk at byte ${at} says ${length} bytes, but the file ends ${fileLeft} bytes into it.`;
    if (id === 'BODY') {
      if (!bmhd) return `The ${name} file is damaged: its BODY comes before its BMHD header.`;
      const fault = ilbmHeader(p, bmhd, camg);
      if (fault) return fault;
      p.entries = Math.min(256, (table.length / 3) | 0);
      p.line = new Uint8Array(p.width);
      p.stored = new Uint8Array(p.rowBytes);
      const planes = p.chunky ? 'chunky, a byte a pixel' : `${p.planes} bit plane${p.planes > 1 ? 's' : ''}`;
      const extras = `${p.masking === 1 ? ', a mask plane' : ''}${camg & 0x80 ? ', Extra Half-Brite' : ''}`;
      sink.begin({
        format: name,
        width: p.width,
        height: p.height,
        table: table.subarray(0, p.entries * 3),
        entries: p.entries,
        alpha: null,
        details: `IFF ${name}, ${planes}${extras}, ${p.packed ? 'ByteRun1' : 'uncompressed'}`,
      });
      await ilbmBody(p, r, sink, length);
      if (p.row < p.height) {
        if (length > fileLeft) return cut;
        return `The ${name} file's picture data ends too soon, after row ${p.row} of ${p.height}.`;
      }
      return length > fileLeft ? cut : null;
    }
    if (length > fileLeft) return cut;
    if ((id === 'BMHD' && length >= 20) || id === 'CMAP' || (id === 'CAMG' && length >= 4)) {
      const data = new Uint8Array(await Slices.bytes(r, Math.min(length, 768)));
      if (id === 'BMHD') bmhd = data;
      else if (id === 'CMAP') table = data.subarray(0, data.length - (data.length % 3));
      else camg = Slices.be32(data, 0);
      Slices.seek(r, at + 8 + length + (length & 1));
    } else {
      Slices.skip(r, length + (length & 1));
    }
  }
}

async function readIlbm(blob, sink) {
  return Slices.guarded(() => ilbmRead(blob, sink));
}

if (typeof module === 'object') module.exports = {isIlbm, readIlbm};

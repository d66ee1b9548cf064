// The PCX reader of the page's picture and counts: 8 bits in one plane,
// run-length coded (or not), each scan line BytesPerLine long, its padding
// never given. Runs may cross scan lines, as some writers make them.
'use strict';

var Slices = typeof module === 'object' ? require('./slices.js') : Slices;

function isPcx(head) {
  return head.length > 0 && head[0] === 0x0A;
}

async function pcxRead(blob, sink) {
  const size = blob.size;
  if (size < 128) return 'The PCX file is shorter than its 128-byte header.';
  const r = Slices.openSlices(blob);
  const head = (await Slices.bytes(r, 128)).slice();
  const word = at => head[at] | head[at + 1] << 8;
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
  if (size < 128 + 769) return 'The PCX file is too short to hold a 256-colour table.';
  // The table through a reader of its own, which reads just the file's end,
  // while this one goes on from the header.
  const end = size - 769;
  const t = Slices.openSlices(blob);
  Slices.seek(t, end);
  const tail = (await Slices.bytes(t, 769)).slice();
  if (tail[0] !== 0x0C) return 'The PCX file has no 256-colour table at its end.';
  const coded = head[2] === 1;
  const stride = Math.max(word(66), width);
  sink.begin({format: 'PCX', width, height, table: tail.subarray(1), entries: 256, alpha: null,
              details: `PCX version ${head[1]}, 8 bits a pixel, ` +
                       `${coded ? 'run-length coded' : 'not coded'}, ${word(66)} bytes a line`});
  if (word(66) < width) {
    sink.note(`The header's bytes per line (${word(66)}) is less than the width (${width}); ` +
              'each line is taken as wide as the picture.');
  }

  const line = new Uint8Array(stride);
  let x = 0, y = 0, run = 0, value = 0, marker = false;
  let bytes = null, words = null;
  while (y < height) {
    const at = Slices.offset(r);
    if (at >= end && !(run > 0 && !marker)) break;
    if (at < end && r.at >= r.buf.length) await Slices.ensure(r, 1);
    if (r.buf !== bytes) {
      bytes = r.buf;
      // The same bytes four at a time, to pass over single pixels quickly
      // (a slice is a buffer of its own, so its words line up with it).
      words = bytes.byteOffset === 0 ? new Uint32Array(bytes.buffer, 0, bytes.length >> 2) : null;
    }
    let i = r.at;
    const n = Math.min(bytes.length, end - r.base);
    // A run's pixels may go on after the data's last byte.
    while (y < height && (i < n || (run > 0 && !marker))) {
      if (marker) { // the slice ended between a run's marker and its value
        marker = false;
        value = bytes[i++];
      } else if (run === 0) {
        if (!coded) {
          // Whole stretches at once where the data is not coded.
          const take = Math.min(stride - x, n - i);
          line.set(bytes.subarray(i, i + take), x);
          i += take;
          x += take;
        } else {
          // Single pixels (below C0h) up to the next marker or the line's
          // end, found first and then copied at once: a word holds a marker
          // where a byte has both top bits set.
          const limit = Math.min(n, i + stride - x);
          let j = i;
          while (j < limit && (j & 3) !== 0 && bytes[j] < 0xC0) ++j;
          if (words && (j & 3) === 0) {
            while (j + 4 <= limit && (words[j >> 2] & words[j >> 2] << 1 & 0x80808080) === 0) j += 4;
          }
          while (j < limit && bytes[j] < 0xC0) ++j;
          if (j > i) {
            line.set(bytes.subarray(i, j), x);
            x += j - i;
            i = j;
          }
          if (i < n && x < stride) {
            run = bytes[i++] - 0xC0;
            if (i < n) value = bytes[i++];
            else marker = true;
          }
        }
      }
      if (run > 0 && !marker) {
        const take = Math.min(run, stride - x);
        line.fill(value, x, x + take);
        x += take;
        run -= take;
      }
      if (x === stride) {
        sink.row(y++, 0, 1, line.subarray(0, width));
        x = 0;
      }
    }
    r.at = i;
  }
  if (y < height) {
    if (x > 0) sink.row(y, 0, 1, line.subarray(0, Math.min(x, width)));
    return `The PCX file is cut short: its picture data ends ${x > 0 ? 'in' : 'after'} row ` +
           `${x > 0 ? y + 1 : y} of ${height}.`;
  }
  return null;
}

async function readPcx(blob, sink) {
  return Slices.guarded(() => pcxRead(blob, sink));
}

if (typeof module === 'object') module.exports = {isPcx, readPcx};

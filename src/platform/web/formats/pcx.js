// The PCX reader of the page's picture and counts: 8 bits in one plane,
// run-length coded (or not), each scan line BytesPerLine long, its padding
// never given. Runs may cross scan lines, as some writers make them.
'use strict';

// Read this much at a time, two slices in flight: memory stays flat.
const PCX_SLICE = 2 << 20;

// Reads a slice into a buffer of its own where the browser streams into the
// caller's buffer (BYOB), so that two buffers serve the whole file; else
// (WebKit) into a new one each time.
async function pcxSlice(blob, start, end, spare) {
  let buffer = spare && spare.byteLength >= end - start ? spare : null;
  let reader = null;
  try {
    reader = blob.slice(start, end).stream().getReader({mode: 'byob'});
  } catch (error) {
    return new Uint8Array(await blob.slice(start, end).arrayBuffer());
  }
  buffer = buffer || new ArrayBuffer(PCX_SLICE);
  let at = 0;
  while (at < end - start) {
    const {done, value} = await reader.read(new Uint8Array(buffer, at, end - start - at));
    if (value) buffer = value.buffer; // the read hands the buffer back anew
    if (done) break;
    at += value.byteLength;
  }
  reader.releaseLock();
  return new Uint8Array(buffer, 0, at);
}

function isPcx(head) {
  return head.length > 0 && head[0] === 0x0A;
}

async function readPcx(blob, sink) {
  const size = blob.size;
  if (size < 128) return 'The PCX file is shorter than its 128-byte header.';
  const head = new Uint8Array(await blob.slice(0, 128).arrayBuffer());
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
  const tail = new Uint8Array(await blob.slice(size - 769).arrayBuffer());
  if (tail[0] !== 0x0C) return 'The PCX file has no 256-colour table at its end.';
  const coded = head[2] === 1;
  const stride = Math.max(word(66), width);
  sink.begin({format: 'PCX', width, height, table: tail.slice(1), entries: 256, alpha: null,
              details: `PCX version ${head[1]}, 8 bits a pixel, ` +
                       `${coded ? 'run-length coded' : 'not coded'}, ${word(66)} bytes a line`});
  if (word(66) < width) {
    sink.note(`The header's bytes per line (${word(66)}) is less than the width (${width}); ` +
              'each line is taken as wide as the picture.');
  }

  const line = new Uint8Array(stride);
  const end = size - 769;
  // One slice is decoded while the next is read into the other buffer.
  const load = (at, spare) => {
    if (at >= end) return null;
    const reading = pcxSlice(blob, at, Math.min(end, at + PCX_SLICE), spare);
    reading.catch(() => {}); // a slice read ahead and never used fails quietly
    return reading;
  };
  let x = 0, y = 0, run = 0, value = 0, marker = false;
  let next = load(128, null), spare = null;
  for (let at = 128; next && y < height; at += PCX_SLICE) {
    const bytes = await next;
    next = load(at + PCX_SLICE, spare);
    spare = bytes.buffer;
    // The same bytes four at a time, to pass over single pixels quickly.
    const words = new Uint32Array(bytes.buffer, 0, bytes.length >> 2);
    let i = 0;
    const n = bytes.length;
    // A run's pixels may go on after its slice's last byte.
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
          if ((j & 3) === 0) {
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
  }
  // The slices' memory goes back now where the browser can give it back.
  if (spare && spare.transfer && !spare.detached) spare.transfer(0);
  if (y < height) {
    if (x > 0) sink.row(y, 0, 1, line.subarray(0, Math.min(x, width)));
    return `The PCX file is cut short: its picture data ends ${x > 0 ? 'in' : 'after'} row ` +
           `${x > 0 ? y + 1 : y} of ${height}.`;
  }
  return null;
}

if (typeof module === 'object') module.exports = {isPcx, readPcx, PCX_SLICE};

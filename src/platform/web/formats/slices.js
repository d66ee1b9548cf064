'use strict';
// The picture readers' view of a Blob: read front to back in slices, one
// slice read ahead of the one in use, so memory stays a few slices whatever
// the file's size. Slices start SLICE bytes apart but reach OVERLAP bytes
// further, so any small read (a header, a chunk's length, a run's bytes) lies
// whole in one slice and is never copied together from two.

// Every picture reader's file is a plain script that the page inlines beside
// the others, so this one names a single global, Slices.
var Slices = (() => {
  const SLICE = 4 << 20;
  const OVERLAP = 64 << 10;
  // Browsers read slices faster side by side: this many are read ahead.
  const AHEAD = 3;
  // Row buffers are allocated by width; a header may claim anything.
  const MAX_WIDTH = 1 << 20;

  // A failed read of the Blob itself (the file changed or went away), told
  // apart from a reader's own faults.
  const READ_FAILED = 'The file could not be read: it may have changed or been removed since it was given.';

  // Whether a Blob's stream reads into the caller's buffer here (BYOB):
  // WebKit's does not.
  const BYOB = (() => {
    try {
      new Blob([]).stream().getReader({mode: 'byob'}).releaseLock();
      return true;
    } catch (error) {
      return false;
    }
  })();

  // Bytes [start, start + length) of the blob: read into buffer (an
  // ArrayBuffer of length bytes or more) where the stream reads into the
  // caller's buffer, so that a few buffers serve a file of any size, else
  // into a new one. Gives {bytes, buffer}, buffer the one to use again
  // (null for a new one); throws where the read fails or ends early.
  // A read into the caller's buffer is held here while it is on its way: a
  // Blob's stream that nothing else holds can be collected, in Chromium,
  // with its read still waiting, which then never ends.
  const reading = new Set();

  async function readInto(blob, start, length, buffer) {
    if (!BYOB || !buffer) {
      const data = await blob.slice(start, start + length).arrayBuffer();
      if (data.byteLength < length) throw new Error('the file ended early');
      return {bytes: new Uint8Array(data), buffer: null};
    }
    const part = blob.slice(start, start + length);
    const stream = part.stream();
    const reader = stream.getReader({mode: 'byob'});
    const held = [part, stream, reader];
    reading.add(held);
    try {
      let at = 0;
      while (at < length) {
        const {done, value} = await reader.read(new Uint8Array(buffer, at, length - at));
        if (value) buffer = value.buffer; // the read hands the buffer back anew
        if (done) break;
        at += value.byteLength;
      }
      reader.releaseLock();
      if (at < length) throw new Error('the file ended early');
      return {bytes: new Uint8Array(buffer, 0, length), buffer};
    } finally {
      reading.delete(held);
    }
  }

  function openSlices(blob) {
    return {blob, size: blob.size, buf: new Uint8Array(0), base: 0, at: 0, ahead: [], spare: []};
  }

  // A slice read into one of the file's own few buffers, where reads go
  // into the caller's buffer: a new one for each slice is memory that the
  // collector gives back only when it comes by, which a fast read of a
  // large file outruns by hundreds of megabytes. So no view of a slice may
  // be kept past the next read (a reader copies what it keeps).
  function readSlice(r, start, end) {
    const buffer = BYOB ? r.spare.pop() || new ArrayBuffer(SLICE + OVERLAP) : null;
    return readInto(r.blob, start, end - start, buffer).then(
      (got) => got.bytes,
      (error) => ({readFailed: error}),
    );
  }

  // A slice the reader is done with: its buffer goes to the next read.
  function spare(r, data) {
    if (BYOB && data instanceof Uint8Array && data.buffer.byteLength === SLICE + OVERLAP)
      r.spare.push(data.buffer);
  }

  function offset(r) {
    return r.base + r.at;
  }

  function left(r) {
    return r.size - offset(r);
  }

  // Makes the slice in use the one starting at start, which holds offset
  // pos, and keeps the next ones coming.
  async function moveTo(r, start, pos) {
    const sliceEnd = (from) => Math.min(r.size, from + SLICE + OVERLAP);
    let pending;
    spare(r, r.buf);
    r.buf = new Uint8Array(0);
    if (r.ahead.length && r.ahead[0].start === start) {
      pending = r.ahead.shift().data;
    } else {
      pending = readSlice(r, start, sliceEnd(start));
      for (const dropped of r.ahead) dropped.data.then((data) => spare(r, data));
      r.ahead = [];
    }
    let next = r.ahead.length ? r.ahead[r.ahead.length - 1].start + SLICE : start + SLICE;
    while (r.ahead.length < AHEAD && next < r.size && sliceEnd(next - SLICE) < r.size) {
      r.ahead.push({start: next, data: readSlice(r, next, sliceEnd(next))});
      next += SLICE;
    }
    const data = await pending;
    if (!(data instanceof Uint8Array)) throw data;
    r.buf = data;
    r.base = start;
    r.at = pos - start;
  }

  // Brings offset pos and the n bytes after it (fewer at the end) into the
  // slice in use; n is at most OVERLAP.
  async function cover(r, pos, n) {
    const want = Math.min(n, r.size - pos);
    if (pos >= r.base && pos + want <= r.base + r.buf.length) {
      r.at = pos - r.base;
      return;
    }
    const next = r.base + SLICE;
    if (r.buf.length && pos >= next && pos + want <= Math.min(r.size, next + SLICE + OVERLAP))
      await moveTo(r, next, pos);
    else await moveTo(r, pos, pos);
  }

  // At least n bytes (n at most OVERLAP) at r.buf[r.at] on return, or all the
  // file has left; gives how many there are.
  async function ensure(r, n) {
    if (r.buf.length - r.at < n && offset(r) < r.size) await cover(r, offset(r), n);
    return Math.min(n, r.buf.length - r.at);
  }

  // The next bytes, at most n, as they lie in the slice in use (a view, not
  // to be kept past the next read); empty only at the end of the file.
  async function take(r, n) {
    if (r.at >= r.buf.length) {
      if (offset(r) >= r.size) return r.buf.subarray(0, 0);
      await cover(r, offset(r), 1);
    }
    const end = Math.min(r.buf.length, r.at + n);
    const piece = r.buf.subarray(r.at, end);
    r.at = end;
    return piece;
  }

  // The next n bytes (fewer at the end of the file), any n: a view where they
  // lie in one slice, else copied into spare (n bytes or more).
  async function bytes(r, n, spare) {
    if (r.buf.length - r.at >= n) {
      const view = r.buf.subarray(r.at, r.at + n);
      r.at += n;
      return view;
    }
    if (n <= OVERLAP) {
      const have = await ensure(r, n);
      const view = r.buf.subarray(r.at, r.at + have);
      r.at += have;
      return view;
    }
    const into = spare || new Uint8Array(n);
    let got = 0;
    while (got < n) {
      const piece = await take(r, n - got);
      if (!piece.length) break;
      into.set(piece, got);
      got += piece.length;
    }
    return into.subarray(0, got);
  }

  function seek(r, pos) {
    const to = Math.min(Math.max(pos, 0), r.size);
    if (to >= r.base && to <= r.base + r.buf.length) {
      r.at = to - r.base;
      return;
    }
    // Read lazily from there: the next small read or take loads it.
    r.buf = r.buf.subarray(0, 0);
    r.base = to;
    r.at = 0;
  }

  function skip(r, n) {
    seek(r, offset(r) + n);
  }

  function be16(b, i) {
    return (b[i] << 8) | b[i + 1];
  }

  function be32(b, i) {
    return ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
  }

  function le16(b, i) {
    return b[i] | (b[i + 1] << 8);
  }

  function le32(b, i) {
    return (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)) >>> 0;
  }

  function fourcc(b, i) {
    return String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
  }

  // A reader's whole run: a failed read of the file is one line like any bad
  // file's; anything else thrown is a fault of the reader and goes on.
  async function guarded(run) {
    try {
      return await run();
    } catch (error) {
      if (error && error.readFailed !== undefined) return READ_FAILED;
      throw error;
    }
  }

  // The first index of row at or past entries, or -1.
  function pastTable(row, entries) {
    if (entries >= 256) return -1;
    for (let i = 0; i < row.length; i++) if (row[i] >= entries) return i;
    return -1;
  }

  function pastTableNote(index, entries) {
    return `Some pixels use index ${index}, past the end of the file's ${entries}-entry colour table.`;
  }

  return {
    SLICE,
    OVERLAP,
    MAX_WIDTH,
    READ_FAILED,
    BYOB,
    readInto,
    openSlices,
    offset,
    left,
    ensure,
    take,
    bytes,
    seek,
    skip,
    be16,
    be32,
    le16,
    le32,
    fourcc,
    guarded,
    pastTable,
    pastTableNote,
  };
})();

if (typeof module === 'object') module.exports = Slices;

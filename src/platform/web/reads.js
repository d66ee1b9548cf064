// The page's reads of a given file, and the census's workers: slices of
// the File for the program's file services, read ahead of the scan into a
// few buffers kept from run to run, and handed on to the census of its
// pixels once the run is done with them.
'use strict';

// The page reads an image this much at a time, at most this many slices
// ahead of the scan (the program's read buffer takes a slice in parts).
const SLICE = 4 << 20, AHEAD = 4;

// The image as the program's file services read it: slices of the File,
// each read into one of a few buffers that are used again and again, so
// that memory stays flat however large the file. While the scan goes on
// from slice to slice, up to AHEAD slices are read ahead of it, side by
// side, which the browser does faster than one after another; the first is
// on its way as soon as the file is given. Where the census's worker can
// read the File, it reads them (reader.worker): a read hands the page its
// bytes piece by piece, and the worker's turns do not wait on the scan's.
// A slice the run is done with goes to the census of a PCX image
// (reader.census), which keeps the worker's buffers and hands the page's
// back. The last 769 bytes (the colour table and its marker) come from the
// page's own look at the file (reader.tail), without a read.
const BYOB_READS = Slices.BYOB;
// The buffers a run may have at once: the one in use, those read ahead and
// a few on their way through the census.
const BUFFERS = AHEAD + 1;

// The page's own buffers for the slices it reads itself, kept from run to
// run: a buffer let go gives its memory back only when the collector comes
// by, so a few made once and used again keep the tab's memory flat.
const slicePool = {free: [], made: 0, wanted: []};

async function obtainSlice() {
  const p = slicePool;
  for (;;) {
    if (p.free.length) return p.free.pop();
    if (p.made < BUFFERS) {
      ++p.made;
      return new ArrayBuffer(SLICE);
    }
    await new Promise(resolve => p.wanted.push(resolve));
  }
}

function returnSlice(buffer) {
  if (!BYOB_READS || !buffer || buffer.byteLength !== SLICE) return;
  slicePool.free.push(buffer);
  if (slicePool.wanted.length) slicePool.wanted.shift()();
}

function imageReader(file) {
  const fill = async start => {
    const length = Math.min(file.size, start + SLICE) - start;
    const worker = reader.worker;
    if (worker) {
      const got = await worker.read(start, length);
      if (got) return {start, bytes: new Uint8Array(got, 0, length), buffer: got, worker};
      // The worker cannot read the File: the page reads it, from now on.
      if (reader.worker === worker) reader.worker = null;
      workerReads = false;
    }
    const got = await Slices.readInto(file, start, length, BYOB_READS ? await obtainSlice() : null);
    return {start, bytes: got.bytes, buffer: got.buffer || got.bytes.buffer};
  };
  const load = start => {
    const loading = fill(start);
    loading.catch(() => {}); // a slice read ahead and never used fails quietly
    return {start, loading};
  };
  // The run is done with a slice: the census has it; else a buffer of the
  // worker's goes back to it, and the page's is used again.
  const retire = slice => {
    if (!slice || slice.tail) return;
    if (reader.census) reader.census.give(slice.start, slice.bytes, slice.buffer, !!slice.worker);
    else if (slice.worker) slice.worker.back(slice.buffer);
    else reader.takeBack(slice.buffer);
  };
  const drop = slices => {
    for (const slice of slices) slice.loading.then(retire, () => {});
  };
  let chunk = null;
  let ahead = []; // slices on their way, in file order
  let depth = 0; // how many slices to read ahead
  const readAhead = from => {
    let next = ahead.length ? ahead[ahead.length - 1].start + SLICE : from;
    while (ahead.length < depth && next < Math.min(file.size, reader.scanBytes)) {
      ahead.push(load(next));
      next += SLICE;
    }
  };
  const reader = {
    name: '',
    size: file.size,
    modified: file.lastModified,
    // How far the scan can read at most, who reads, its census, the file's end.
    scanBytes: Math.min(file.size, SLICE),
    worker: null,
    reads: null,
    census: null,
    tail: null,
    // The first slice, before the page knows what the file is; then, for
    // a PCX image, those after it, before the run asks for them.
    start(scanBytes = SLICE) {
      depth = AHEAD + 1;
      reader.scanBytes = Math.min(file.size, scanBytes);
      readAhead(0);
    },
    // A buffer of the page's back from the census, or read and not wanted.
    takeBack(buffer) {
      returnSlice(buffer);
    },
    // The run has read all it reads (its key wait): the census has the
    // slice in use now.
    handOver() {
      retire(chunk);
      chunk = null;
    },
    // The run is over: its slices go back to be used again.
    release() {
      retire(chunk);
      drop(ahead);
      chunk = null;
      ahead = [];
      if (reader.reads) reader.reads.over();
    },
    take(heap, buffer, offset, size) {
      if (!chunk || offset < chunk.start || offset >= chunk.start + chunk.bytes.length) {
        const tail = reader.tail;
        if (!tail || offset < tail.start || offset >= tail.start + tail.bytes.length) return -2;
        retire(chunk);
        chunk = {start: tail.start, bytes: tail.bytes, tail: true};
      }
      const from = offset - chunk.start;
      const n = Math.min(size, chunk.bytes.length - from);
      heap.set(chunk.bytes.subarray(from, from + n), buffer);
      return n;
    },
    async wait(offset) {
      // The scan from the start, and a read that goes on where the last
      // slice ended, read ahead; a seek reads just its own slice.
      const inOrder = offset === 0 || (chunk !== null && offset === chunk.start + chunk.bytes.length);
      depth = inOrder ? AHEAD : 0;
      if (!ahead.length || ahead[0].start !== offset) {
        drop(ahead);
        ahead = [load(offset)];
      }
      const waited = setTimeout(() => {
        page.hint.textContent = `Reading ${file.name} (${sizeText(file.size)}): ` +
                                `${sizeText(offset)} so far…`;
      }, 100);
      let next;
      try {
        next = await ahead.shift().loading;
      } catch (error) {
        return -1;
      } finally {
        clearTimeout(waited);
      }
      retire(chunk);
      chunk = next;
      readAhead(chunk.start + chunk.bytes.length);
      return 0;
    },
  };
  return reader;
}

// The census in a worker made from the page's own script where the
// browser makes one, else on the page (census.js). A picture of another
// format is read by the worker itself, where it can read the File (WebKit's
// cannot, for a page opened from disk: the page then reads it, from then
// on); a PCX image's census gets the run's slices, which a second worker
// reads where it can, so that neither the census nor the scan holds up the
// turns the reads are handed on in.
const censusScript = document.getElementById('census-script');
let censusWorker = null, readerWorker = null, censusId = 0, workerReads = true;
// Each census or run's answers by its id.
const censusWaiting = new Map();

function scriptWorker() {
  try {
    const url = URL.createObjectURL(new Blob([censusScript.textContent], {type: 'text/javascript'}));
    const worker = new Worker(url);
    worker.onmessage = event => {
      URL.revokeObjectURL(url); // loaded by now
      const waiting = censusWaiting.get(event.data.id);
      if (waiting) waiting(event.data);
    };
    return worker;
  } catch (error) {
    return false;
  }
}

function theCensusWorker() {
  if (censusWorker === null) {
    censusWorker = scriptWorker();
    // A worker that cannot start (a browser's policy) leaves it to the page.
    if (censusWorker) {
      censusWorker.onerror = () => {
        censusWorker = false;
        for (const [, waiting] of censusWaiting) waiting({failed: true});
      };
    }
  }
  return censusWorker;
}

// Reads on their way in the reader worker, by run: a worker that fails
// answers none of them, and the page reads them itself.
const workerReading = new Set();

function theReaderWorker() {
  if (readerWorker === null) {
    readerWorker = scriptWorker();
    if (readerWorker) {
      readerWorker.onerror = () => {
        readerWorker = false;
        for (const reading of workerReading) {
          for (const [, resolve] of reading) resolve(null);
          reading.clear();
        }
      };
    }
  }
  return readerWorker;
}

function pictureCensus(file) {
  const onPage = () => censusOf(file).catch(() => null);
  const worker = workerReads && theCensusWorker();
  if (!worker) return onPage();
  return new Promise(resolve => {
    const id = ++censusId;
    censusWaiting.set(id, answer => {
      censusWaiting.delete(id);
      const result = answer.result;
      if (!answer.failed && !(result && result.failed && !result.info)) {
        resolve(result);
        return;
      }
      resolve(onPage().then(onPageResult => {
        // The page read what the worker could not: the page does it from now on.
        if (onPageResult && onPageResult.info) workerReads = false;
        return onPageResult;
      }));
    });
    worker.postMessage({id, picture: file});
  });
}

// The run's reads in the reader worker, where it can read the File: each
// slice into a buffer of the worker's, which goes back to it once the
// census has it (back); read answers null where the worker cannot read.
function workerReadsOf(file) {
  const worker = workerReads && theReaderWorker();
  if (!worker) return null;
  const id = ++censusId, reading = new Map();
  workerReading.add(reading);
  censusWaiting.set(id, answer => {
    if (!answer.read) return;
    const resolve = reading.get(answer.read.start);
    reading.delete(answer.read.start);
    if (resolve) resolve(answer.read.buffer);
  });
  worker.postMessage({id, reads: file, slice: SLICE, buffers: BUFFERS});
  return {
    read(start, length) {
      if (!readerWorker) return Promise.resolve(null);
      return new Promise(resolve => {
        reading.set(start, resolve);
        worker.postMessage({id, read: {start, length}});
      });
    },
    back(buffer) {
      worker.postMessage({id, pool: buffer}, [buffer]);
    },
    // The run is over: a slice read for it still on its way goes back.
    over() {
      workerReading.delete(reading);
      censusWaiting.set(id, answer => {
        const buffer = answer.read && answer.read.buffer;
        if (buffer) worker.postMessage({id, pool: buffer}, [buffer]);
      });
      worker.postMessage({id, over: true});
    },
  };
}

// A PCX image's census, given the slices the run is done with; the buffer
// of each comes back to back (own: the reader worker's) or takeBack.
async function startPcxCensus(file, head, tail, back, takeBack) {
  const worker = theCensusWorker();
  const returned = (buffer, own) => (own ? back(buffer) : takeBack(buffer));
  if (!worker) {
    const census = await pcxCensus(file, head, tail);
    return {
      give(offset, bytes, buffer, own) {
        census.give(offset, bytes);
        returned(buffer, own);
      },
      finish: () => census.finish(),
    };
  }
  const id = ++censusId;
  let done = null;
  const result = new Promise(resolve => { done = resolve; });
  // A buffer may still come back after the census's answer.
  censusWaiting.set(id, answer => {
    if (answer.back) returned(answer.back, answer.own);
    else done(answer.failed ? null : answer.result);
  });
  worker.postMessage({id, pcx: {file, head, tail}});
  return {
    give(offset, bytes, buffer, own) {
      worker.postMessage({id, slice: {offset, buffer, length: bytes.length, own}}, [buffer]);
    },
    finish() {
      worker.postMessage({id, end: true});
      return result;
    },
  };
}

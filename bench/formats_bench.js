'use strict';
// The page's picture readers on large files, in node: each reader's whole
// read of a file beside the fastest whole read of the same file
// (blob.arrayBuffer() of a file-backed Blob), the best of several rounds,
// read warm. The sink counts every index, as the page's counts do.
//
//   node bench/formats_bench.js FILE... [--rounds N]
const fs = require('fs');
const path = require('path');
const formats = path.join(__dirname, '..', 'src', 'platform', 'web', 'formats');
const readers = [
  [require(path.join(formats, 'png.js')), 'isPng', 'readPng'],
  [require(path.join(formats, 'gif.js')), 'isGif', 'readGif'],
  [require(path.join(formats, 'bmp.js')), 'isBmp', 'readBmp'],
  [require(path.join(formats, 'ilbm.js')), 'isIlbm', 'readIlbm'],
];

// Counts every index, as the page does, and samples the memory in use.
function countingSink() {
  const counts = new Float64Array(256);
  const start = process.memoryUsage().rss;
  let rows = 0;
  const sink = {
    counts,
    peak: 0,
    begin() {},
    row(y, x, step, indices) {
      for (let i = 0; i < indices.length; i++) counts[indices[i]]++;
      if (++rows % 256 === 0) sink.peak = Math.max(sink.peak, process.memoryUsage().rss - start);
    },
    note() {},
    frame() {},
    table() {},
  };
  return sink;
}

async function timed(run) {
  const start = process.hrtime.bigint();
  const value = await run();
  return [Number(process.hrtime.bigint() - start) / 1e6, value];
}

async function main() {
  const args = process.argv.slice(2);
  const at = args.indexOf('--rounds');
  const rounds = at >= 0 ? Number(args.splice(at, 2)[1]) : 5;
  for (const file of args) {
    const blob = await fs.openAsBlob(file);
    const head = new Uint8Array(await blob.slice(0, 64).arrayBuffer());
    const found = readers.find(([m, is]) => m[is](head));
    if (!found) throw new Error(`${file}: no reader claims it`);
    const read = found[0][found[2]];
    let whole = Infinity,
      reader = Infinity,
      peak = 0;
    for (let k = 0; k < rounds; k++) {
      const sink = countingSink();
      const [b, message] = await timed(async () => read(await fs.openAsBlob(file), sink));
      if (message) throw new Error(`${file}: ${message}`);
      peak = Math.max(peak, sink.peak);
      reader = Math.min(reader, b);
      // After the reader, so that its memory is not measured over the whole read's.
      const [a] = await timed(async () => (await fs.openAsBlob(file)).arrayBuffer());
      whole = Math.min(whole, a);
    }
    const mb = (blob.size / 1e6).toFixed(0);
    console.log(
      `${path.basename(file)} (${mb} MB): whole read ${whole.toFixed(0)} ms, reader ${reader.toFixed(0)} ms, ` +
        `ratio ${(reader / whole).toFixed(2)}, memory at most ${(peak / 1048576).toFixed(0)} MiB above its start`,
    );
  }
}

main();

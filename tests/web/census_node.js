// The page's census of a file under node, as JSON on standard output, for
// readers_test.py: node census_node.js SOURCE-ROOT FILE [FOLD_AFTER]
'use strict';
const fs = require('fs');
const path = require('path');

const web = path.resolve(process.argv[2], 'src', 'platform', 'web');
const {isPcx, readPcx} = require(path.join(web, 'formats', 'pcx.js'));
const {censusOf, makeCensus} = require(path.join(web, 'census.js'));

// An animation as a GIF reader gives it: two frames, the second with its
// own colour table.
function animation() {
  const sink = makeCensus();
  sink.begin({format: 'GIF', width: 4, height: 2, table: new Uint8Array(768), entries: 256,
              alpha: null, details: 'GIF'});
  sink.frame(0, 0, 0, 4, 2);
  sink.row(0, 0, 1, Uint8Array.of(1, 1, 2, 2));
  sink.row(1, 0, 2, Uint8Array.of(1, 1));
  sink.row(1, 1, 2, Uint8Array.of(3, 3));
  sink.frame(1, 2, 1, 2, 1);
  sink.table(1, new Uint8Array(6), 2, 'frame 2\'s own colour table');
  sink.row(1, 2, 1, Uint8Array.of(1, 0));
  const census = sink.finish();
  return {total: census.total.toString(), frames: census.frames,
          tables: census.tables.map(t => ({id: t.id, label: t.label, counts: Array.from(t.counts.slice(0, 4), String),
                                           positions: t.positions.slice(0, 4)})),
          view: Array.from(census.view.indices), ids: Array.from(census.view.ids)};
}

(async () => {
  if (process.argv[3] === '--animation') {
    process.stdout.write(JSON.stringify(animation()));
    return;
  }
  const blob = await fs.openAsBlob(process.argv[3]);
  const readers = [{is: isPcx, read: readPcx}];
  let result;
  if (process.argv[4]) {
    // The same census with its 32-bit counts folded far more often.
    const sink = makeCensus(Number(process.argv[4]));
    const problem = await readPcx(blob, sink);
    const census = sink.finish();
    result = {problem, total: census.total.toString(),
              tables: census.tables.map(t => ({counts: Array.from(t.counts, String)}))};
  } else {
    result = await censusOf(blob, readers);
    if (result && result.view) {
      result.view = {width: result.view.width, height: result.view.height,
                     factor: result.view.factor, indices: Buffer.from(result.view.indices).toString('base64')};
    }
    if (result && result.info) result.info.table = Array.from(result.info.table);
    if (result) for (const t of result.tables || []) t.table = Array.from(t.table);
  }
  process.stdout.write(JSON.stringify(result));
})();

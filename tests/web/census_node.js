// The page's census of a file under node, as JSON on standard output, for
// readers_test.py: node census_node.js SOURCE-ROOT FILE [FOLD_AFTER]
'use strict';
const fs = require('fs');
const path = require('path');

const web = path.resolve(process.argv[2], 'src', 'platform', 'web');
const {isPcx, readPcx} = require(path.join(web, 'formats', 'pcx.js'));
const {censusOf, makeCensus} = require(path.join(web, 'census.js'));

(async () => {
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

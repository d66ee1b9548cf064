'use strict';
// The page's picture readers in node, as the page calls them: each fixture
// against what Pillow or netpbm read in it (its .json beside it), the broken
// files' one-line messages with memory kept flat, run-length cases worked
// out by hand where no other reader follows the format, the signatures (a
// PCX is the program's, and the census's: tests/unit/test_page_census.cpp
// and census_test.py), and a differential fuzz against Pillow and netpbm.
// (The palette file of such a picture is the program's own:
// tests/unit/test_page_run.cpp and pictures_test.py.)
//
//   node --test tests/web/formats_test.js
//   TINVEX_FUZZ_CASES=5000 TINVEX_FUZZ_SEED=7 node --test tests/web/formats_test.js   (longer, by hand)
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const {collector} = require('./formats_sink.js');

const root = path.join(__dirname, '..', '..');
const formats = path.join(root, 'src', 'platform', 'web', 'formats');
const fixtures = path.join(root, 'tests', 'fixtures', 'formats');
const readers = [
  ['PNG', require(path.join(formats, 'png.js')), 'isPng', 'readPng'],
  ['GIF', require(path.join(formats, 'gif.js')), 'isGif', 'readGif'],
  ['BMP', require(path.join(formats, 'bmp.js')), 'isBmp', 'readBmp'],
  ['ILBM', require(path.join(formats, 'ilbm.js')), 'isIlbm', 'readIlbm'],
];

// The reader whose signature the file's first 64 bytes carry, as the page
// picks it; exactly one must claim a picture.
function readerOf(head) {
  const claims = readers.filter(([, m, is]) => m[is](head));
  assert.ok(claims.length <= 1, `${claims.length} readers claim one file`);
  return claims.length ? claims[0][1][claims[0][3]] : null;
}

async function read(file, sink) {
  const blob = await fs.openAsBlob(file);
  const head = new Uint8Array(await blob.slice(0, 64).arrayBuffer());
  const reader = readerOf(head);
  assert.ok(reader, `${file}: no reader claims it`);
  return reader(blob, sink);
}

// Checks one reading against the reference's: size, tables, each frame's
// indices, every pixel given once, and the note on indices past the table.
async function compare(file, reference, extraNotes = []) {
  const got = collector();
  const message = await read(file, got.sink);
  assert.strictEqual(message, null, `${file}: ${message}`);
  assert.deepStrictEqual(got.faults, [], file);
  assert.strictEqual(got.missing(), 0, `${file}: pixels never given`);
  assert.deepStrictEqual(got.summary(), reference, file);
  const entriesOf = (id) => (id ? reference.tables.find((t) => t.id === id).entries : reference.entries);
  const past = reference.frames.some((f) =>
    Object.keys(f.counts).some((k) => Number(k) >= entriesOf(f.table)),
  );
  const notes = got.notes.filter((n) => !extraNotes.some((e) => e.test(n)));
  if (past)
    assert.match(
      notes.join('\n'),
      /^Some pixels use index \d+, past the end of the file's \d+-entry colour table\.$/,
      file,
    );
  else assert.deepStrictEqual(notes, [], file);
  for (const e of extraNotes)
    assert.ok(
      got.notes.some((n) => e.test(n)),
      `${file}: no note ${e}`,
    );
  assert.ok(
    got.info.details.startsWith(
      reference.format === 'PBM' ? 'IFF PBM' : reference.format.replace('ILBM', 'IFF ILBM'),
    ),
    got.info.details,
  );
}

// Notes that a fixture has besides the one on indices past the table.
const EXTRA_NOTES = {
  'clipped.gif': [/^Frame 1 reaches past the edge of the picture: its pixels outside it are not counted\.$/],
};

test('each fixture reads as Pillow or netpbm reads it', async (t) => {
  const names = fs.readdirSync(fixtures).filter((f) => f.endsWith('.json'));
  assert.ok(
    names.length >= 20,
    'the fixtures are missing: tests/fixtures/formats/make_fixtures.sh makes them',
  );
  for (const name of names) {
    const file = path.join(fixtures, name.slice(0, -5));
    await t.test(name.slice(0, -5), () =>
      compare(file, JSON.parse(fs.readFileSync(path.join(fixtures, name))), EXTRA_NOTES[name.slice(0, -5)]),
    );
  }
});

// A sink that keeps nothing but counts, for pictures that claim to be huge;
// it samples the memory the readers hold while they read.
function countingSink() {
  const s = {rows: 0, pixels: 0, notes: [], peak: 0, began: false};
  const base = process.memoryUsage().arrayBuffers;
  const sample = () => {
    s.peak = Math.max(s.peak, process.memoryUsage().arrayBuffers - base);
  };
  s.sink = {
    begin() {
      s.began = true;
      sample();
    },
    row(y, x, step, indices) {
      s.rows++;
      s.pixels += indices.length;
      if (s.rows % 64 === 1) sample();
    },
    note(text) {
      s.notes.push(text);
    },
    frame() {},
    table() {},
  };
  s.end = sample;
  return s;
}

// Each broken file's one line, as the page's test wants it too.
const BROKEN = Object.entries(JSON.parse(fs.readFileSync(path.join(__dirname, 'broken_formats.json'), 'utf8')));

test('a broken file gives one line, and memory stays flat', async (t) => {
  const files = fs.readdirSync(path.join(fixtures, 'broken'));
  assert.deepStrictEqual(
    files.sort(),
    BROKEN.map(([f]) => f).sort(),
    'each broken file has its message here',
  );
  for (const [name, want] of BROKEN) {
    await t.test(name, async () => {
      const s = countingSink();
      const message = await read(path.join(fixtures, 'broken', name), s.sink);
      s.end();
      assert.strictEqual(message, want);
      assert.ok(!message.includes('\n'));
      // Two row buffers of the widest row and a slice or two at most.
      assert.ok(s.peak < 24 << 20, `${name}: ${s.peak} bytes held`);
    });
  }
});

// BMP run-length data that Pillow reads wrongly (it takes a jump's two bytes
// twice, and RLE4's odd absolute stretches one pixel short) and netpbm not
// at all: each case's rows are worked out from the format's codes by hand.
function rleBmp(width, height, bits, data) {
  const entries = 1 << bits;
  const head = Buffer.alloc(54 + entries * 4);
  head.write('BM', 0);
  head.writeUInt32LE(head.length + data.length, 2);
  head.writeUInt32LE(head.length, 10);
  head.writeUInt32LE(40, 14);
  head.writeInt32LE(width, 18);
  head.writeInt32LE(height, 22);
  head.writeUInt16LE(1, 26);
  head.writeUInt16LE(bits, 28);
  head.writeUInt32LE(bits === 8 ? 1 : 2, 30);
  for (let i = 0; i < entries; i++) head.writeUInt32LE(i * 0x010101, 54 + i * 4);
  return Buffer.concat([head, Buffer.from(data)]);
}

const SKIPPED = "Some pixels are passed over by the BMP file's run-length data; they are counted as index 0.";
const CLIPPED =
  "Some of the BMP file's runs reach past the end of their row; the pixels past it are not counted.";
const RUNS = [
  // The bottom row first: a run, a jump one right and one up, a run, the end
  // of that row; an absolute stretch of three (padded to even), the end.
  ['jump', 4, 3, 8, [2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 3, 3, 4, 1, 0, 0, 0, 0, 1],
    [[3, 4, 1, 0], [0, 0, 0, 2], [1, 1, 0, 0]], [SKIPPED]],
  ['RLE4 odd stretch', 5, 1, 4, [0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 1], [[1, 2, 3, 4, 5]], []],
  ['RLE4 run of two values', 5, 1, 4, [5, 0x9a, 0, 1], [[9, 10, 9, 10, 9]], []],
  ['early end', 3, 2, 8, [3, 7, 0, 0, 0, 1], [[0, 0, 0], [7, 7, 7]], [SKIPPED]],
  ['run past its row', 3, 1, 8, [5, 2, 0, 0, 0, 1], [[2, 2, 2]], [CLIPPED]],
];

test('BMP run-length codes worked out by hand', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tinvex-formats-'));
  for (const [name, width, height, bits, data, rows, notes] of RUNS) {
    await t.test(name, async () => {
      const file = path.join(dir, 'case.bmp');
      fs.writeFileSync(file, rleBmp(width, height, bits, data));
      const got = collector();
      assert.strictEqual(await read(file, got.sink), null);
      assert.deepStrictEqual(got.faults, []);
      assert.strictEqual(got.missing(), 0);
      assert.deepStrictEqual(Array.from(got.frames[0].raster), rows.flat());
      assert.deepStrictEqual(got.notes, notes);
    });
  }
  fs.rmSync(dir, {recursive: true});
});

test('signatures: no reader claims what is not its own', () => {
  const heads = [
    [],
    [0x89, 0x50, 0x4e],
    Array.from(Buffer.from('GIF87')),
    Array.from(Buffer.from('BM')),
    Array.from(Buffer.from('FORM\0\0\0\x10ANIM')),
    Array.from(Buffer.from('\x0a\x05\x01\x08')),
    Array(64).fill(0),
  ];
  for (const h of heads) assert.strictEqual(readerOf(new Uint8Array(h)), null, `claimed: ${h}`);
});

test('differential fuzz against Pillow and netpbm', async (t) => {
  const count = Number(process.env.TINVEX_FUZZ_CASES || 300);
  const seed = Number(process.env.TINVEX_FUZZ_SEED || 1);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tinvex-fuzz-'));
  const lines = execFileSync(
    '/usr/bin/python3',
    [path.join(__dirname, 'formats_fuzz.py'), String(seed), String(count), dir],
    {maxBuffer: 1 << 30},
  )
    .toString()
    .trim()
    .split('\n');
  assert.strictEqual(lines.length, count);
  const kinds = {};
  for (const line of lines) {
    const {file, reference} = JSON.parse(line);
    kinds[reference.format] = (kinds[reference.format] || 0) + 1;
    await t.test(path.basename(file), () => compare(file, reference));
  }
  // Every reader had its share.
  for (const f of ['PNG', 'GIF', 'BMP', 'ILBM']) assert.ok(kinds[f] > count / 20, `${f}: ${kinds[f]} cases`);
  fs.rmSync(dir, {recursive: true});
});

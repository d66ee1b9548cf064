// A result's picture and colour table, from the census of its file: the
// picture as the file holds it, all entries of each colour table with
// their exact pixel counts, used or unused, sorted by index or by count;
// choosing one shows where its pixels are, and its value and the whole
// palette copy with one control each.
'use strict';

// An entry past the end of a file's table has no colour: the palette files
// hold it as black, as a 256-colour PCX saved from the picture does.
const hexOf = (table, v) =>
  `#${[0, 1, 2].map(c => (table[3 * v + c] || 0).toString(16).padStart(2, '0')).join('')}`;

// An entry's alpha (PNG's tRNS), in words where it is not opaque.
function alphaWords(t, v) {
  const a = t.alpha && v < t.alpha.length ? t.alpha[v] : 255;
  return a === 255 ? '' : a === 0 ? ', transparent (alpha 0)' : `, alpha ${a} of 255`;
}

// 1234567 as "1,234,567", for any size of count.
function grouped(count) {
  return count.toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function shareOf(count, total) {
  return total > 0n ? `${(Number(count) / Number(total) * 100).toFixed(1)}%` : '0.0%';
}

function pixelsWord(count) {
  return `${grouped(count)} ${count === 1n ? 'pixel' : 'pixels'}`;
}

// The words of an entry: its name for assistive technology and its title.
function entryWords(t, v, total) {
  const count = BigInt(t.counts[v]);
  const [r, g, b] = t.table.subarray(3 * v, 3 * v + 3);
  const values = v >= t.entries
    ? `past the end of the file's ${t.entries}-entry colour table, no colour of its own`
    : `6-bit ${r >> 2} ${g >> 2} ${b >> 2}, 8-bit ${r} ${g} ${b} (${hexOf(t.table, v)})${alphaWords(t, v)}`;
  if (count > 0n) return `Index ${v}: ${pixelsWord(count)}, ${shareOf(count, total)}, ${values}`;
  if (v === 0 && t.id === 0) return `Index 0: unused by the pixels, always listed, ${values}`;
  return `Index ${v}: unused, ${values}`;
}

// Where an entry's pixels are: how many, and the first positions (x, y)
// from (0, 0) at the top left.
function whereWords(t, v, label) {
  const count = BigInt(t.counts[v]);
  const name = `Index ${v}${label ? ` of ${label}` : ''}`;
  if (count === 0n) {
    return v === 0 && t.id === 0 ? `${name}: no pixels; the palette file lists it all the same.`
                                 : `${name}: unused, no pixel has it.`;
  }
  const at = t.positions[v].map(([x, y, frame]) =>
    frame === undefined ? `(${x}, ${y})` : `(${x}, ${y}) in frame ${frame + 1}`).join(', ');
  const all = BigInt(t.positions[v].length) === count;
  return `${name}: ${pixelsWord(count)}, ${all ? 'at' : `the first ${t.positions[v].length} at`} ${at}`;
}

// Copies text with the Clipboard API where the browser has it, else through
// a selected text field; answers whether it worked.
async function copyText(text) {
  if (navigator.clipboard && navigator.clipboard.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch (error) {
      // fall through to the older way
    }
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.className = 'copy-field';
  document.body.append(field);
  field.select();
  let done = false;
  try {
    done = document.execCommand('copy');
  } catch (error) {
    done = false;
  }
  field.remove();
  return done;
}

function copyControl(label, text, confirm) {
  const button = element('button', 'copy', label);
  button.type = 'button';
  button.addEventListener('click', async () => {
    // The control's words as they are now: "Copy #1761f3" names its value.
    const copied = await copyText(text());
    confirm.textContent = copied ? `Copied ${button.textContent.replace(/^Copy /, '')}.`
                                 : 'The browser did not let the page copy; select the text instead.';
  });
  return button;
}

// The picture drawn from the census's view: the chosen entry's pixels in
// their colours, the rest dimmed; in a reduced view the chosen entry's
// first positions are always drawn.
function drawPicture(canvas, census, chosen) {
  const view = census.view;
  const context = canvas.getContext('2d');
  const tables = new Map(census.tables.map(t => [t.id, t.table]));
  const strip = Math.max(1, Math.min(view.height, Math.floor((1 << 16) / view.width)));
  const image = context.createImageData(view.width, strip);
  const out = new Uint32Array(image.data.buffer);
  const colours = new Map();
  const wordsOf = id => {
    if (!colours.has(id)) {
      const table = tables.get(id) || tables.get(0);
      const words = new Uint32Array(512);
      const alpha = id === 0 ? census.tables[0].alpha : null;
      for (let v = 0; v < 256; ++v) {
        const [r, g, b] = v * 3 + 2 < table.length ? table.subarray(3 * v, 3 * v + 3) : [0, 0, 0];
        const a = alpha && v < alpha.length ? alpha[v] : 255;
        words[v] = (a << 24 | b << 16 | g << 8 | r) >>> 0;
        const dim = c => Math.round(c * 0.2 + 24);
        words[256 + v] = 0xFF000000 | dim(b) << 16 | dim(g) << 8 | dim(r);
      }
      colours.set(id, words);
    }
    return colours.get(id);
  };
  const base = wordsOf(0);
  for (let top = 0; top < view.height; top += strip) {
    const rows = Math.min(strip, view.height - top);
    const from = top * view.width, count = rows * view.width;
    for (let i = 0; i < count; ++i) {
      const v = view.indices[from + i];
      const id = view.ids ? view.ids[from + i] : 0;
      const words = id === 0 ? base : wordsOf(id);
      out[i] = !chosen ? words[v] : v === chosen.index && id === chosen.id ? words[v] : words[256 + v];
    }
    context.putImageData(image, 0, top, 0, 0, view.width, rows);
  }
  if (chosen && view.factor > 1) {
    const t = census.tables.find(t => t.id === chosen.id);
    context.fillStyle = hexOf(t.table, chosen.index);
    for (const [x, y] of t.positions[chosen.index]) {
      context.fillRect(Math.floor(x / view.factor), Math.floor(y / view.factor), 1, 1);
    }
  }
}

// One colour table's entries as a listbox: one Tab stop, the arrows, Home
// and End move and choose, a click or a tap chooses.
function entryList(census, t, total, label, choose) {
  const list = element('ul', 'swatches');
  list.setAttribute('role', 'listbox');
  // The table's own entries, then any index past its end that pixels use.
  const shown = [];
  for (let v = 0; v < 256; ++v) if (v < t.entries || t.counts[v] !== '0') shown.push(v);
  const past = shown.length - Math.min(256, t.entries);
  const used = shown.filter(v => v < t.entries && t.counts[v] !== '0').length;
  list.setAttribute('aria-label', `The ${t.entries} entries of ${label}, ${used} used` +
                    (past ? `, and ${past} ${past === 1 ? 'index' : 'indices'} past its end that ` +
                            'pixels use' : '') +
                    '; the arrow keys move between them and show where each is');
  const items = [];
  for (const v of shown) {
    const item = element('li', 'swatch');
    const count = BigInt(t.counts[v]);
    item.setAttribute('role', 'option');
    item.setAttribute('aria-selected', 'false');
    item.setAttribute('aria-label', entryWords(t, v, total));
    item.dataset.index = v;
    item.dataset.count = t.counts[v];
    item.classList.toggle('unused', count === 0n);
    item.tabIndex = v === shown[0] ? 0 : -1;
    const chip = element('span', 'chip');
    const alpha = t.alpha && v < t.alpha.length ? t.alpha[v] : 255;
    if (v >= t.entries) {
      chip.classList.add('absent');
    } else if (alpha < 255) {
      // Over a checkerboard, as paint programs show what shows through.
      const [r, g, b] = t.table.subarray(3 * v, 3 * v + 3);
      chip.classList.add('see-through');
      chip.style.boxShadow = `inset 0 0 0 12px rgba(${r}, ${g}, ${b}, ${(alpha / 255).toFixed(3)})`;
    } else {
      chip.style.backgroundColor = hexOf(t.table, v);
    }
    item.append(chip, element('span', 'index', String(v)),
                element('span', 'count', count > 0n ? `${grouped(count)} · ${shareOf(count, total)}`
                                                    : 'unused'));
    items.push(item);
  }
  const pick = (item, focus) => {
    for (const other of items) {
      other.tabIndex = -1;
      other.setAttribute('aria-selected', 'false');
    }
    item.tabIndex = 0;
    item.setAttribute('aria-selected', 'true');
    if (focus) item.focus();
    choose(+item.dataset.index);
  };
  list.addEventListener('click', event => {
    const item = event.target.closest('.swatch');
    if (item) pick(item, true);
  });
  list.addEventListener('keydown', event => {
    const order = Array.from(list.children);
    const at = order.indexOf(document.activeElement);
    if (at < 0) return;
    const to = {ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1,
                Home: 0, End: order.length - 1, Enter: at, ' ': at}[event.key];
    if (to === undefined) return;
    event.preventDefault();
    pick(order[Math.max(0, Math.min(order.length - 1, to))], true);
  });
  list.append(...items);
  list.sortBy = how => {
    const sorted = items.slice();
    // By count: the rarest used entries first, the unused after them.
    if (how === 'count') {
      const key = item => BigInt(item.dataset.count || '0');
      sorted.sort((a, b) => {
        const ca = key(a), cb = key(b);
        if ((ca === 0n) !== (cb === 0n)) return ca === 0n ? 1 : -1;
        return ca < cb ? -1 : ca > cb ? 1 : +a.dataset.index - +b.dataset.index;
      });
    }
    list.replaceChildren(...sorted);
  };
  return list;
}

// Only the newest result keeps its picture: each costs the tab up to about
// 11 MB, and the list may grow long. An older one's canvas is let go, and
// its table and its words stay.
let pictureShown = null;

function letPictureGo(shown) {
  shown.canvas.width = shown.canvas.height = 0;
  shown.census.view = null;
  shown.canvas.replaceWith(element('p', 'note', 'The picture is shown for the newest result ' +
                                   'only; give the file again to see it.'));
}

// The census's part of a result's entry, in place of its placeholder.
function showCensus(run, census) {
  const part = element('div', 'census');
  if (!census.info) {
    part.append(element('p', 'problem', census.problem));
    run.censusPart.replaceWith(part);
    run.censusPart = part;
    return;
  }
  const info = census.info, total = BigInt(census.total);
  const figure = element('figure', 'picture');
  const canvas = element('canvas');
  canvas.width = census.view.width;
  canvas.height = census.view.height;
  const reduced = census.view.factor > 1;
  canvas.classList.toggle('see-through', !!census.tables[0].alpha);
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', `The picture, ${info.width}×${info.height}`);
  // Small pictures are shown larger, in whole steps, crisply.
  const step = Math.max(1, Math.floor(256 / Math.max(census.view.width, census.view.height)));
  canvas.style.width = `${census.view.width * step}px`;
  figure.append(canvas, element('figcaption', '',
    `${info.details}; ${info.width}×${info.height}, ${grouped(total)} pixels` +
    (reduced ? `, shown reduced to ${census.view.width}×${census.view.height} ` +
               `(every ${census.view.factor}th pixel)` : '') + '.'));
  part.append(figure);
  for (const text of census.notes) part.append(element('p', 'note', text));
  const own = census.tables.length - 1;
  if (own > 0) {
    const one = own === 1;
    part.append(element('p', 'note', `${own} of the ${census.frames} frames ${one ? 'has' : 'have'} ` +
      `a colour table of ${one ? 'its' : 'their'} own: ${one ? 'its' : 'their'} pixels' indices ` +
      `name ${one ? 'that table\'s' : 'those tables\''} colours, so each table is listed apart ` +
      'below. The palette files hold the entries of the main colour table that the other frames use.'));
  }
  if (census.problem) part.append(element('p', 'problem', census.problem));
  drawPicture(canvas, census, null);
  if (pictureShown) letPictureGo(pictureShown);
  pictureShown = {canvas, census};

  const where = element('p', 'where');
  where.setAttribute('aria-live', 'polite');
  const confirm = element('span', 'copied');
  confirm.setAttribute('role', 'status');
  const single = census.tables.length === 1;
  let chosenHex = '';
  const copyOne = copyControl('Copy the value', () => chosenHex, confirm);
  copyOne.hidden = true;
  const palette = () => run.result ? run.result.indices.map(v => hexOf(census.tables[0].table, v))
                                         .join('\n') + '\n' : '';
  const copyAll = copyControl('Copy the palette', palette, confirm);
  copyAll.title = 'The palette file\'s colours, one #rrggbb a line, in index order';
  const sort = element('select', 'sort');
  sort.append(new Option('by index', 'index'), new Option('by count, rarest first', 'count'));
  const sortLabel = element('label', 'sort-label', 'Sort ');
  sortLabel.append(sort);
  const head = element('div', 'table-head');
  head.append(sortLabel, copyAll, confirm);
  part.append(head);
  const lists = [];
  for (const t of census.tables) {
    const label = single ? 'the colour table' : t.label;
    const choose = v => {
      for (const other of lists) {
        if (other.table !== t) {
          for (const item of other.list.children) item.setAttribute('aria-selected', 'false');
        }
      }
      where.textContent = whereWords(t, v, single ? '' : t.label);
      chosenHex = hexOf(t.table, v);
      copyOne.textContent = `Copy ${chosenHex}`;
      copyOne.hidden = v >= t.entries;
      confirm.textContent = '';
      if (census.view) drawPicture(canvas, census, {id: t.id, index: v});
    };
    const list = entryList(census, t, total, label, choose);
    lists.push({table: t, list});
    if (!single) part.append(element('h4', '', t.label[0].toUpperCase() + t.label.slice(1)));
    part.append(list);
  }
  sort.addEventListener('change', () => lists.forEach(({list}) => list.sortBy(sort.value)));
  const chosen = element('div', 'chosen');
  chosen.append(where, copyOne);
  part.append(chosen);
  run.censusPart.replaceWith(part);
  run.censusPart = part;
}

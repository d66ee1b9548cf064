'use strict';
// The palette file the program writes, for a picture of any format: the
// three header lines, then entry 0 and every other used entry in index
// order, each 8-bit value shifted right by 2, with CR LF line ends. An entry
// past the file's own table is written as black, as a 256-colour PCX saved
// from the picture holds it.
function palText(used, table, entries) {
  const listed = new Uint8Array(256);
  listed[0] = 1;
  for (const i of used) listed[i] = 1;
  const lines = ['NeoPaint Palette File', '(C)1992-94 NeoSoft Corp.', '256'];
  for (let i = 0; i < 256; i++) {
    if (!listed[i]) continue;
    const rgb = i < entries ? table.subarray(i * 3, i * 3 + 3) : [0, 0, 0];
    lines.push(`${rgb[0] >> 2} ${rgb[1] >> 2} ${rgb[2] >> 2}`);
  }
  return lines.join('\r\n') + '\r\n';
}

if (typeof module === 'object') module.exports = {palText};

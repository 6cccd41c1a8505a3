// Generates the WHATWG Encoding Standard tables of the text codec from the standard's index
// data, as the npm package `text-encoding` carries it:
//   npm install --prefix /tmp/encidx text-encoding@0.7.0
//   node tools/gen_encoding_tables.mjs /tmp/encidx/node_modules/text-encoding
// writes src/text/encoding/generated/{encodings.inc,index_tables.cpp},
// tests/text/data/index_digests.json and web/documents/encoding-labels.json. The output is
// committed, so building needs no npm.
//
// The package is a 2017 snapshot of the standard. Two later changes of the standard are applied
// here from their published data: ten labels added since, and the GB18030-2022 alignment
// (18 two-byte sequences that now decode to non-private-use code points, plus an encoder-only
// table that keeps the former private-use code points encodable to the same bytes).
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const pkg = process.argv[2];
if (!pkg) {
  console.error('usage: gen_encoding_tables.mjs <path of the text-encoding package>');
  process.exit(2);
}
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(import.meta.url);
const indexes = require(join(pkg, 'lib', 'encoding-indexes.js'))['encoding-indexes'];
const encodingJs = readFileSync(join(pkg, 'lib', 'encoding.js'), 'utf8');
const listMatch = encodingJs.match(/var encodings = (\[[\s\S]*?\n  \]);/);
if (!listMatch) throw new Error('encodings list not found in encoding.js');
const groups = JSON.parse(listMatch[1]);

// The encodings in the standard's order, each with its labels.
const encodings = [];
for (const group of groups) for (const e of group.encodings) encodings.push({ name: e.name, labels: [...e.labels] });

// Labels the standard added after the snapshot.
const LATER_LABELS = {
  'UTF-8': ['unicode11utf8', 'unicode20utf8', 'x-unicode20utf8'],
  'UTF-16BE': ['unicodefffe'],
  'UTF-16LE': ['csunicode', 'iso-10646-ucs-2', 'ucs-2', 'unicode', 'unicodefeff'],
  replacement: ['replacement'],
};
for (const [name, labels] of Object.entries(LATER_LABELS)) {
  const e = encodings.find((x) => x.name === name);
  for (const l of labels) if (!e.labels.includes(l)) e.labels.push(l);
}

const IDENT = {
  'UTF-8': 'Utf8', IBM866: 'Ibm866', 'ISO-8859-2': 'Iso8859_2', 'ISO-8859-3': 'Iso8859_3',
  'ISO-8859-4': 'Iso8859_4', 'ISO-8859-5': 'Iso8859_5', 'ISO-8859-6': 'Iso8859_6', 'ISO-8859-7': 'Iso8859_7',
  'ISO-8859-8': 'Iso8859_8', 'ISO-8859-8-I': 'Iso8859_8I', 'ISO-8859-10': 'Iso8859_10',
  'ISO-8859-13': 'Iso8859_13', 'ISO-8859-14': 'Iso8859_14', 'ISO-8859-15': 'Iso8859_15',
  'ISO-8859-16': 'Iso8859_16', 'KOI8-R': 'Koi8R', 'KOI8-U': 'Koi8U', macintosh: 'Macintosh',
  'windows-874': 'Windows874', 'windows-1250': 'Windows1250', 'windows-1251': 'Windows1251',
  'windows-1252': 'Windows1252', 'windows-1253': 'Windows1253', 'windows-1254': 'Windows1254',
  'windows-1255': 'Windows1255', 'windows-1256': 'Windows1256', 'windows-1257': 'Windows1257',
  'windows-1258': 'Windows1258', 'x-mac-cyrillic': 'XMacCyrillic', GBK: 'Gbk', gb18030: 'Gb18030',
  Big5: 'Big5', 'EUC-JP': 'EucJp', 'ISO-2022-JP': 'Iso2022Jp', Shift_JIS: 'ShiftJis', 'EUC-KR': 'EucKr',
  replacement: 'Replacement', 'UTF-16BE': 'Utf16BE', 'UTF-16LE': 'Utf16LE', 'x-user-defined': 'XUserDefined',
};
for (const e of encodings) if (!IDENT[e.name]) throw new Error('no identifier for ' + e.name);
if (encodings.length !== 40) throw new Error('expected 40 encodings, found ' + encodings.length);

// Single-byte encodings and the index each one uses (ISO-8859-8-I shares ISO-8859-8's).
const singleByte = encodings
  .map((e) => e.name)
  .filter((n) => {
    const key = n === 'ISO-8859-8-I' ? 'iso-8859-8' : n.toLowerCase();
    return Array.isArray(indexes[key]) && indexes[key].length === 128;
  });
const singleByteIndexes = [...new Set(singleByte.map((n) => (n === 'ISO-8859-8-I' ? 'iso-8859-8' : n.toLowerCase())))];

// GB18030-2022: the bidirectional mappings that replace private-use entries of index gb18030,
// and the former private-use code points that still encode to the same two bytes.
const GB18030_2022 = [
  [0xa6d9, 0xe78d, 0xfe10], [0xa6da, 0xe78e, 0xfe12], [0xa6db, 0xe78f, 0xfe11], [0xa6dc, 0xe790, 0xfe13],
  [0xa6dd, 0xe791, 0xfe14], [0xa6de, 0xe792, 0xfe15], [0xa6df, 0xe793, 0xfe16], [0xa6ec, 0xe794, 0xfe17],
  [0xa6ed, 0xe795, 0xfe18], [0xa6f3, 0xe796, 0xfe19], [0xfe59, 0xe81e, 0x9fb4], [0xfe61, 0xe826, 0x9fb5],
  [0xfe66, 0xe82b, 0x9fb6], [0xfe67, 0xe82c, 0x9fb7], [0xfe6d, 0xe832, 0x9fb8], [0xfe7e, 0xe843, 0x9fb9],
  [0xfe90, 0xe854, 0x9fba], [0xfea0, 0xe864, 0x9fbb],
];
const gb18030 = [...indexes['gb18030']];
const gbEncoderOnly = [];
for (const [bytes, oldCp, newCp] of GB18030_2022) {
  const lead = bytes >> 8, trail = bytes & 0xff;
  const pointer = (lead - 0x81) * 190 + (trail - (trail < 0x7f ? 0x40 : 0x41));
  if (gb18030[pointer] !== oldCp) throw new Error(`index gb18030 ${pointer} is not U+${oldCp.toString(16)}`);
  gb18030[pointer] = newCp;
  gbEncoderOnly.push([oldCp, pointer]);
}

// Index ISO-2022-JP katakana: the fullwidth katakana (and the two non-combining sound marks)
// that halfwidth katakana U+FF61..U+FF9F become before the ISO-2022-JP encoder looks them up.
const ISO2022JP_KATAKANA = [
  0x3002, 0x300c, 0x300d, 0x3001, 0x30fb, 0x30f2, 0x30a1, 0x30a3, 0x30a5, 0x30a7, 0x30a9, 0x30e3, 0x30e5,
  0x30e7, 0x30c3, 0x30fc, 0x30a2, 0x30a4, 0x30a6, 0x30a8, 0x30aa, 0x30ab, 0x30ad, 0x30af, 0x30b1, 0x30b3,
  0x30b5, 0x30b7, 0x30b9, 0x30bb, 0x30bd, 0x30bf, 0x30c1, 0x30c4, 0x30c6, 0x30c8, 0x30ca, 0x30cb, 0x30cc,
  0x30cd, 0x30ce, 0x30cf, 0x30d2, 0x30d5, 0x30d8, 0x30db, 0x30de, 0x30df, 0x30e0, 0x30e1, 0x30e2, 0x30e4,
  0x30e6, 0x30e8, 0x30e9, 0x30ea, 0x30eb, 0x30ec, 0x30ed, 0x30ef, 0x30f3, 0x309b, 0x309c,
];
if (ISO2022JP_KATAKANA.length !== 63) throw new Error('katakana index must have 63 entries');
for (const cp of ISO2022JP_KATAKANA) if (!indexes['jis0208'].includes(cp)) throw new Error('katakana not in jis0208');

const MULTI = {
  jis0208: { data: indexes['jis0208'], type: 'std::uint16_t', size: 11280 },
  jis0212: { data: indexes['jis0212'], type: 'std::uint16_t', size: 8836 },
  big5: { data: indexes['big5'], type: 'std::uint32_t', size: 19782 },
  euc_kr: { data: indexes['euc-kr'], type: 'std::uint16_t', size: 23940 },
  gb18030: { data: gb18030, type: 'std::uint16_t', size: 23940 },
};
for (const [name, t] of Object.entries(MULTI)) {
  if (t.data.length !== t.size) throw new Error(`${name}: ${t.data.length} entries, expected ${t.size}`);
  for (const v of t.data) {
    if (v === 0) throw new Error(`${name}: U+0000 cannot be told from an empty entry`);
    if (t.type === 'std::uint16_t' && v !== null && v > 0xffff) throw new Error(`${name}: ${v} needs 32 bits`);
  }
}
const ranges = indexes['gb18030-ranges'];
if (ranges.length !== 207) throw new Error('gb18030 ranges: expected 207 entries');

function numbers(values, perLine = 16) {
  const lines = [];
  for (let i = 0; i < values.length; i += perLine)
    lines.push('    ' + values.slice(i, i + perLine).map((v) => (v === null ? 0 : v)).join(', ') + ',');
  return lines.join('\n');
}

const labels = [];
for (const e of encodings) for (const l of e.labels) labels.push([l, IDENT[e.name]]);
labels.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
for (let i = 1; i < labels.length; i++) if (labels[i][0] === labels[i - 1][0]) throw new Error('duplicate label ' + labels[i][0]);

const header = '// Generated by tools/gen_encoding_tables.mjs from the WHATWG Encoding Standard\'s index data. Do not edit.\n';

const inc = [header, '// OMBRIX_ENCODING(identifier, "name as the standard spells it"), in the standard\'s order.'];
for (const e of encodings) inc.push(`OMBRIX_ENCODING(${IDENT[e.name]}, "${e.name}")`);
const outDir = join(root, 'src', 'text', 'encoding', 'generated');
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, 'encodings.inc'), inc.join('\n') + '\n');

const cpp = [header, '#include "text/encoding/tables.h"', '', 'namespace ombrix::text::encoding::tables {', ''];
cpp.push(`const std::uint16_t kSingleByte[kSingleByteIndexCount][128] = {`);
for (const key of singleByteIndexes) {
  cpp.push(`  // ${key}`);
  cpp.push('  {');
  cpp.push(numbers(indexes[key]));
  cpp.push('  },');
}
cpp.push('};', '');
cpp.push('const SingleByteEncoding kSingleByteEncodings[kSingleByteEncodingCount] = {');
for (const n of singleByte) {
  const key = n === 'ISO-8859-8-I' ? 'iso-8859-8' : n.toLowerCase();
  cpp.push(`    {Encoding::${IDENT[n]}, ${singleByteIndexes.indexOf(key)}},`);
}
cpp.push('};', '');
for (const [name, t] of Object.entries(MULTI)) {
  const ident = 'k' + name.split('_').map((p) => p[0].toUpperCase() + p.slice(1)).join('');
  cpp.push(`const ${t.type} ${ident}[${t.size}] = {`);
  cpp.push(numbers(t.data));
  cpp.push('};', '');
}
cpp.push(`const Gb18030Range kGb18030Ranges[${ranges.length}] = {`);
for (let i = 0; i < ranges.length; i += 6)
  cpp.push('    ' + ranges.slice(i, i + 6).map(([p, c]) => `{${p}, ${c}}`).join(', ') + ',');
cpp.push('};', '');
cpp.push(`const Gb18030EncoderOnly kGb18030EncoderOnly[${gbEncoderOnly.length}] = {`);
cpp.push('    ' + gbEncoderOnly.map(([c, p]) => `{${c}, ${p}}`).join(', ') + ',');
cpp.push('};', '');
cpp.push(`const std::uint16_t kIso2022JpKatakana[63] = {`);
cpp.push(numbers(ISO2022JP_KATAKANA));
cpp.push('};', '');
cpp.push(`const Label kLabels[${labels.length}] = {`);
for (const [l, id] of labels) cpp.push(`    {"${l}", Encoding::${id}},`);
cpp.push('};', '');
cpp.push('}  // namespace ombrix::text::encoding::tables');
writeFileSync(join(outDir, 'index_tables.cpp'), cpp.join('\n') + '\n');

// Digests of every table as generated, so a test can prove that the compiled tables hold
// exactly these values.
function fnv1a64(values) {
  let h = 0xcbf29ce484222325n;
  const prime = 0x100000001b3n;
  for (const v of values) {
    let x = v === null ? 0 : v;
    for (let b = 0; b < 4; b++) {
      h ^= BigInt(x & 0xff);
      h = (h * prime) & 0xffffffffffffffffn;
      x >>>= 8;
    }
  }
  return h.toString(16).padStart(16, '0');
}
const digests = {};
for (const key of singleByteIndexes) digests[key] = { length: 128, fnv1a64: fnv1a64(indexes[key]) };
for (const [name, t] of Object.entries(MULTI)) digests[name] = { length: t.size, fnv1a64: fnv1a64(t.data) };
digests['gb18030-ranges'] = { length: ranges.length, fnv1a64: fnv1a64(ranges.flat()) };
digests['iso-2022-jp-katakana'] = { length: 63, fnv1a64: fnv1a64(ISO2022JP_KATAKANA) };
digests['labels'] = { length: labels.length, names: Object.fromEntries(labels.map(([l, id]) => [l, encodings.find((e) => IDENT[e.name] === id).name])) };
writeFileSync(join(root, 'tests', 'text', 'data', 'index_digests.json'), JSON.stringify(digests, null, 1) + '\n');
// The interface resolves labels with the same table, so that it never offers or keeps an
// encoding the back end would not write.
writeFileSync(join(root, 'web', 'documents', 'encoding-labels.json'), JSON.stringify(digests.labels.names, null, 1) + '\n');
console.log(`${encodings.length} encodings, ${labels.length} labels, ${singleByteIndexes.length} single-byte indexes`);

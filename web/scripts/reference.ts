// The Script API Reference tab's text and the template of a new script.

export const SCRIPT_GUIDE_URL = 'https://ombrix.app/docs/scripts';

export const NEW_SCRIPT_TEMPLATE =
  '// Transform the current document.\n' +
  '// See Help > Script API Reference for doc, selection, util, clipboard.\n' +
  '\n' +
  'doc.mapLines((line, i) => line);\n';

export const REFERENCE_NAME = 'Script API Reference.js';

const GROUPS: readonly [string, readonly (readonly [string, string])[]][] = [
  [
    'doc',
    [
      ['doc.text', 'whole document (read / assign)'],
      ['doc.lines', 'array of lines (read / assign)'],
      ['doc.lineCount', 'number of lines'],
      ['doc.length', 'length in characters'],
      ['doc.name', 'file name'],
      ['doc.path', 'full path or null'],
      ['doc.eol', 'line ending in use'],
      ['doc.mapLines((line, i) => …)', 'transform lines; return null to delete'],
      ['doc.filterLines((line, i) => bool)', 'keep matching lines'],
      ['doc.replace(pattern, repl)', 'string or RegExp replace, document-wide'],
      ['doc.insert(offset, text)', 'insert at a character offset'],
      ['doc.append(text)', 'add to the end'],
      ['doc.prepend(text)', 'add to the start'],
      ['doc.lineAt(offset)', '1-based line number at an offset'],
      ['doc.select(from, to)', 'set the selection after the run'],
    ],
  ],
  [
    'selection',
    [
      ['selection.text', 'selected text (read / assign)'],
      ['selection.lines', 'selected text as lines (read / assign)'],
      ['selection.all', 'every range: { from, to, text }'],
      ['selection.isEmpty', 'true when nothing is selected'],
      ['selection.map((text, i, range) => …)', 'transform each range (column mode)'],
    ],
  ],
  [
    'util',
    [
      ['util.sort(lines, { numeric, desc, caseInsensitive })', 'locale-aware sort'],
      ['util.unique(lines)', 'drop duplicate lines'],
      ['util.trimLines(lines)', 'strip trailing whitespace'],
      ['util.pad(text, width, ch)', 'left-pad to a width'],
      ['util.csvSplit(line, delim)', 'split one CSV line (quotes aware)'],
      ['util.json.parse(text)', 'JSON.parse'],
      ['util.json.stringify(value, indent)', 'pretty JSON'],
    ],
  ],
  [
    'clipboard / console',
    [
      ['clipboard.text', 'clipboard contents (read / assign)'],
      ['console.log / info / warn / error', 'appear in the Console panel'],
      ['args', 'value passed when run from a command'],
      ['return "…"', 'a returned string replaces the document'],
    ],
  ],
  [
    'header comments',
    [
      ['// @languages JSON, YAML', 'offer only for these languages'],
      ['// @extensions .csv, .tsv', 'offer only for these file types'],
    ],
  ],
];

/** The reference tab's text. */
export function referenceText(): string {
  const lines = [
    '// Ombrix script API. A script is a .js file in your scripts folder (Scripts menu).',
    `// Full guide with examples: ${SCRIPT_GUIDE_URL}`,
    '',
  ];
  for (const [group, entries] of GROUPS) {
    lines.push(`// ${group}`);
    for (const [signature, description] of entries) lines.push(`//   ${signature}  — ${description}`);
  }
  return `${lines.join('\n')}\n`;
}

// The grid view of comma- and tab-separated files: the separator a tab's name
// gives, the fields of one line, numeric cells and column widths that only grow.

import { fieldEnd } from './fieldTokens';
import { LONG_LINE_CHARS } from './linePositions';

/** One field of a line: its shown text and where it stands in the line. */
export interface Field {
  text: string;
  start: number;
  end: number;
}

export type GridSeparator = ',' | '\t';

export const MIN_CELL_CHARS = 3;
export const MAX_CELL_CHARS = 40;

/** The separator of a tab shown as a grid, or null for a tab without a grid. */
export function gridSeparator(name: string): GridSeparator | null {
  const lower = name.toLowerCase();
  if (lower.endsWith('.csv')) return ',';
  if (lower.endsWith('.tsv') || lower.endsWith('.tab')) return '\t';
  return null;
}

function unquote(raw: string): string {
  // A quoted field: its content with doubled quotes made single, then whatever
  // stands between the closing quote and the separator.
  let i = 1;
  let text = '';
  while (i < raw.length) {
    const c = raw[i];
    if (c === '"') {
      if (raw[i + 1] === '"') {
        text += '"';
        i += 2;
        continue;
      }
      return text + raw.slice(i + 1);
    }
    text += c;
    i++;
  }
  return text;
}

export function splitFields(line: string, separator: GridSeparator): Field[] {
  const text = line.length > LONG_LINE_CHARS ? line.slice(0, LONG_LINE_CHARS) : line;
  const quoted = separator === ',';
  const fields: Field[] = [];
  let start = 0;
  for (;;) {
    const end = fieldEnd(text, start, separator, quoted);
    const raw = text.slice(start, end);
    fields.push({ text: quoted && raw.startsWith('"') ? unquote(raw) : raw, start, end });
    if (end >= text.length) return fields;
    start = end + 1;
  }
}

const GROUPED_OR_PLAIN = /^\s*[+-]?(\d{1,3}(,\d{3})+|\d+)(\.\d+)?([eE][+-]?\d+)?\s*$/;
const FRACTION_ONLY = /^\s*[+-]?\.\d+\s*$/;

export function looksNumeric(text: string): boolean {
  return GROUPED_OR_PLAIN.test(text) || FRACTION_ONLY.test(text);
}

/** The widths grown to fit these rows' fields; the same array when nothing grew. */
export function fitColumnWidths(widths: readonly number[], rows: ReadonlyArray<readonly Field[]>): readonly number[] {
  let grown: number[] | null = null;
  for (const fields of rows) {
    fields.forEach((field, column) => {
      const want = Math.min(MAX_CELL_CHARS, Math.max(MIN_CELL_CHARS, field.text.length));
      const have = (grown ?? widths)[column] ?? 0;
      if (want > have) {
        grown ??= [...widths];
        while (grown.length < column) grown.push(MIN_CELL_CHARS);
        grown[column] = want;
      }
    });
  }
  return grown ?? widths;
}

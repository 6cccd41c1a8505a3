// Editing operations that rewrite whole lines (sorting, removing duplicates or
// blank lines, trimming, joining, numbering, converting indentation), title
// case, and the line-wise clipboard rules of Cut, Copy and Paste. Each answers a
// transaction spec so the caller decides where it is dispatched.

import { EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state';

/** Rewrites a list of lines; the tab size is the setting at the time of the command. */
export type LineTransform = (lines: string[], tabSize: number) => string[];

/** The visual width of leading blanks: a tab advances to the next multiple of the tab size. */
export function visualIndentWidth(blanks: string, tabSize: number): number {
  let width = 0;
  for (const ch of blanks) width = ch === '\t' ? (Math.floor(width / tabSize) + 1) * tabSize : width + 1;
  return width;
}

function splitIndent(line: string): [string, string] {
  const m = /^[ \t]*/.exec(line)!;
  return [m[0], line.slice(m[0].length)];
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function sortAscending(lines: string[]): string[] {
  // Array sort is stable, so lines that compare equal keep their order.
  return [...lines].sort(collator.compare);
}

const transforms = {
  sortAsc: (lines) => sortAscending(lines),
  sortDesc: (lines) => sortAscending(lines).reverse(),
  reverse: (lines) => [...lines].reverse(),
  dedupe: (lines) => [...new Set(lines)],
  removeBlank: (lines) => lines.filter((l) => l.trim() !== ''),
  removeEmpty: (lines) => lines.filter((l) => l.length > 0),
  trimTrailing: (lines) => lines.map((l) => l.replace(/[ \t]+$/, '')),
  join: (lines) => [
    lines
      .map((l) => l.trim())
      .filter((l) => l !== '')
      .join(' '),
  ],
  number: (lines) => {
    const width = String(lines.length).length;
    return lines.map((l, i) => `${String(i + 1).padStart(width)}  ${l}`);
  },
  indentToSpaces: (lines, tabSize) =>
    lines.map((l) => {
      const [blanks, rest] = splitIndent(l);
      return ' '.repeat(visualIndentWidth(blanks, tabSize)) + rest;
    }),
  indentToTabs: (lines, tabSize) =>
    lines.map((l) => {
      const [blanks, rest] = splitIndent(l);
      const width = visualIndentWidth(blanks, tabSize);
      return '\t'.repeat(Math.floor(width / tabSize)) + ' '.repeat(width % tabSize) + rest;
    }),
} satisfies Record<string, LineTransform>;

export type LineTransformName = keyof typeof transforms;

/** The line transforms of the Edit and Code menus, by name. */
export const lineTransforms: Readonly<Record<LineTransformName, LineTransform>> = transforms;

interface Block {
  first: number;
  last: number;
  main: boolean;
}

/** The blocks of whole lines a transform works on, sorted and merged. */
function transformBlocks(state: EditorState): { blocks: Block[]; whole: boolean } {
  const { doc, selection } = state;
  if (selection.ranges.every((r) => r.empty)) {
    let last = doc.lines;
    if (doc.lines > 1 && doc.line(last).length === 0) last -= 1;
    return { blocks: [{ first: 1, last, main: true }], whole: true };
  }
  const raw = selection.ranges.map((r, i) => {
    const first = doc.lineAt(r.from).number;
    let last = doc.lineAt(r.to).number;
    // A range that ends exactly where a later line starts does not take that line.
    if (last > first && doc.line(last).from === r.to) last -= 1;
    return { first, last, main: i === selection.mainIndex };
  });
  raw.sort((a, b) => a.first - b.first);
  const blocks: Block[] = [];
  for (const b of raw) {
    const prev = blocks[blocks.length - 1];
    if (prev && b.first <= prev.last + 1) {
      prev.last = Math.max(prev.last, b.last);
      prev.main ||= b.main;
    } else blocks.push({ ...b });
  }
  return { blocks, whole: false };
}

/** The transaction that applies a line transform to the selected lines (all lines when nothing is selected), or null for no change. */
export function transformLines(state: EditorState, transform: LineTransform, tabSize = state.tabSize): TransactionSpec | null {
  const { doc } = state;
  const { blocks, whole } = transformBlocks(state);
  const changes: Array<{ from: number; to: number; insert: string }> = [];
  const ranges: Array<{ from: number; length: number; main: boolean }> = [];
  for (const block of blocks) {
    const from = doc.line(block.first).from;
    const to = doc.line(block.last).to;
    const text = doc.sliceString(from, to);
    const result = transform(text.split('\n'), tabSize).join('\n');
    if (result !== text) changes.push({ from, to, insert: result });
    ranges.push({ from, length: result.length, main: block.main });
  }
  if (changes.length === 0) return null;
  const spec: TransactionSpec = { changes, userEvent: 'input.transform', scrollIntoView: true };
  if (!whole) {
    let shift = 0;
    let mainIndex = 0;
    const selection = ranges.map((r, i) => {
      const block = blocks[i];
      const oldLength = doc.line(block.last).to - doc.line(block.first).from;
      const start = r.from + shift;
      shift += r.length - oldLength;
      if (r.main) mainIndex = i;
      return EditorSelection.range(start, start + r.length);
    });
    spec.selection = EditorSelection.create(selection, mainIndex);
  }
  return spec;
}

const WORD_INNER = /[\p{L}\p{N}'’]/u;
const LETTER = /\p{L}/u;
const APOSTROPHE = /['’]/;

/** Upper-cases every letter that starts a word; an apostrophe after a letter (o'neil) does not start one. */
export function titleCaseText(text: string, locale?: string | string[]): string {
  const chars = [...text];
  let out = '';
  for (let i = 0; i < chars.length; i++) {
    const ch = chars[i];
    const prev = i > 0 ? chars[i - 1] : null;
    let starts = false;
    if (LETTER.test(ch)) {
      if (prev === null || prev === '\n' || prev === '\r' || !WORD_INNER.test(prev)) starts = true;
      else if (APOSTROPHE.test(prev)) {
        const before = i > 1 ? chars[i - 2] : null;
        starts = before === null || !LETTER.test(before);
      }
    }
    out += starts ? ch.toLocaleUpperCase(locale) : ch;
  }
  return out;
}

/** Title case of every selection range, the ranges kept; null when nothing changes. */
export function titleCaseSpec(state: EditorState): TransactionSpec | null {
  const changes = state.selection.ranges
    .filter((r) => !r.empty)
    .map((r) => ({ from: r.from, to: r.to, insert: titleCaseText(state.sliceDoc(r.from, r.to)) }))
    .filter((c) => c.insert !== state.sliceDoc(c.from, c.to));
  if (changes.length === 0) return null;
  return { changes, userEvent: 'input.transform' };
}

/** The text Copy puts on the clipboard: the selected texts, or each cursor's whole line (line-wise). */
export function clipboardCopyText(state: EditorState): { text: string; lineWise: boolean } {
  const { ranges } = state.selection;
  if (ranges.some((r) => !r.empty)) {
    const text = ranges
      .filter((r) => !r.empty)
      .map((r) => state.sliceDoc(r.from, r.to))
      .join(state.lineBreak);
    return { text, lineWise: false };
  }
  let text = '';
  let lastLine = -1;
  for (const r of ranges) {
    const line = state.doc.lineAt(r.head);
    if (line.number === lastLine) continue;
    lastLine = line.number;
    text += line.text + state.lineBreak;
  }
  return { text, lineWise: true };
}

/** What Cut removes after copying: the selection, or each cursor's line with its line break. */
export function cutSpec(state: EditorState): TransactionSpec {
  const { ranges } = state.selection;
  if (ranges.some((r) => !r.empty)) {
    return {
      changes: ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to })),
      userEvent: 'delete.cut',
      scrollIntoView: true,
    };
  }
  const changes: Array<{ from: number; to: number }> = [];
  let lastLine = -1;
  for (const r of ranges) {
    const line = state.doc.lineAt(r.head);
    if (line.number === lastLine) continue;
    lastLine = line.number;
    changes.push({ from: line.from, to: Math.min(state.doc.length, line.to + 1) });
  }
  return { changes, userEvent: 'delete.cut', scrollIntoView: true };
}

/** What Paste inserts: one clipboard line per range when the counts agree, else the whole text at every range. */
export function pasteSpec(state: EditorState, text: string): TransactionSpec {
  const lines = text.split(/\r\n|\r|\n/);
  const { ranges } = state.selection;
  if (ranges.length > 1 && lines.length === ranges.length) {
    let index = 0;
    return {
      ...state.changeByRange((range) => {
        const insert = lines[index++];
        return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
      }),
      userEvent: 'input.paste',
      scrollIntoView: true,
    };
  }
  const insert = state.toText(text);
  return {
    ...state.changeByRange((range) => ({
      changes: { from: range.from, to: range.to, insert },
      range: EditorSelection.cursor(range.from + insert.length),
    })),
    userEvent: 'input.paste',
    scrollIntoView: true,
  };
}

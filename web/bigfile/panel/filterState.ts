// The filter panel's query, its log presets, the status line and the rows a
// scroll position wants drawn.

import type { BigSearchArgs } from '../api';

/** What the filter field and its toggles hold. */
export interface FilterQuery {
  pattern: string;
  regex: boolean;
  cs: boolean;
  word: boolean;
  invert: boolean;
}

export const EMPTY_FILTER: FilterQuery = { pattern: '', regex: false, cs: false, word: false, invert: false };

export function filterArgs(query: FilterQuery): BigSearchArgs {
  return { pattern: query.pattern, isRegex: query.regex, caseSensitive: query.cs, wholeWord: query.word, dotAll: false };
}

export interface FilterPreset {
  label: string;
  title: string;
  pattern: string;
}

/** Ready-made filters of log files. */
export const LOG_PRESETS: readonly FilterPreset[] = [
  {
    label: 'Errors',
    title: 'Lines with ERROR, FATAL, CRITICAL, FAILED…',
    pattern: '\\b(FATAL|CRITICAL|CRIT|SEVERE|ERROR|ERR|FAIL(ED|URE)?)\\b',
  },
  { label: 'Warnings', title: 'Lines with WARN or WARNING', pattern: '\\b(WARN(ING)?)\\b' },
];

export function presetQuery(preset: FilterPreset): FilterQuery {
  return { pattern: preset.pattern, regex: true, cs: true, word: false, invert: false };
}

const numberFormat = new Intl.NumberFormat();

/** The status line: its text and whether it reports an error. */
export function filterStatus(state: {
  busy: boolean;
  error: string | null;
  count: number | null;
  applied: FilterQuery | null;
}): { text: string; error: boolean } {
  if (state.busy) return { text: 'Filtering…', error: false };
  if (state.error !== null) return { text: state.error, error: true };
  if (state.count === null || state.applied === null) return { text: 'Show only the lines that match (Enter)', error: false };
  const lines = `${numberFormat.format(state.count)} ${state.count === 1 ? 'line' : 'lines'}`;
  return { text: state.applied.invert ? `${lines} without a match` : lines, error: false };
}

/** Scroll bars of the page stop working past this height; taller lists are scaled. */
export const MAX_SCROLL_PX = 12_000_000;
/** Rows drawn beyond the visible ones, on each side. */
const FILTER_OVERSCAN = 5;

/** The list's scroll geometry for `count` rows: its spacer's height and the scale of its scroll position. */
export function listGeometry(count: number, height: number, rowH: number) {
  const fullRows = Math.max(1, Math.floor(height / rowH));
  const maxTop = Math.max(0, count - fullRows);
  const scale = Math.min(1, MAX_SCROLL_PX / Math.max(1, maxTop * rowH));
  return { fullRows, maxTop, scale, spacer: height + maxTop * rowH * scale };
}

/** The first row shown (fractional) at a scroll position, and the rows [first, end) to draw. */
export function rowsAt(count: number, height: number, rowH: number, scrollTop: number) {
  const { maxTop, scale } = listGeometry(count, height, rowH);
  const top = Math.min(maxTop, Math.max(0, scrollTop / (rowH * scale)));
  const visible = height / rowH;
  return {
    top,
    first: Math.max(0, Math.floor(top) - FILTER_OVERSCAN),
    end: Math.min(count, Math.ceil(top + visible) + FILTER_OVERSCAN),
  };
}

/** The scroll position that shows `row` as the first row. */
export function scrollTopFor(count: number, height: number, rowH: number, row: number): number {
  const { maxTop, scale } = listGeometry(count, height, rowH);
  return Math.min(maxTop, Math.max(0, row)) * rowH * scale;
}

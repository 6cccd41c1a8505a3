// The find bar's search over one editor: building CodeMirror's query from the
// bar's fields, counting matches (capped), moving to a match, and replacing one
// or all matches with the letter case of each kept. The bar itself (FindBar.tsx)
// only wires these to its fields and keys.

import { getSearchQuery, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorSelection, type EditorState, type Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { insideFindScope } from './findScope';
import { isLiteralQuery, literalMatches } from './literalMatches';
import { expandReplacement, preserveCaseText, type ReplacementMode } from './preserveCase';
import type { FindBarState } from './state';

export const MATCH_COUNT_CAP = 100_000;
export const SEED_MAX_CHARS = 500;

/** The bar's fields a query is built from. */
export type FindFields = Pick<FindBarState, 'query' | 'replaceText' | 'regex' | 'caseSensitive' | 'wholeWord' | 'inSelection'>;

export interface MatchCount {
  current: number;
  total: number;
}

interface Match {
  from: number;
  to: number;
  /** The whole match and the capture groups of a regular-expression match. */
  groups: ArrayLike<string | undefined>;
}

const REGEX_SPECIAL = /[.*+?^${}()|[\]\\/]/g;

// One function for every query, so queries that differ in nothing else compare equal.
const scopeTest = (_match: string, state: EditorState, from: number, to: number) => insideFindScope(state, from, to);

function isMultiLine(fields: FindFields): boolean {
  return !fields.regex && /[\r\n]/.test(fields.query);
}

/** CodeMirror's query for the bar: a plain query holding a line break is searched as an escaped regular expression. */
export function findBarQuery(fields: FindFields): SearchQuery {
  const multiLine = isMultiLine(fields);
  return new SearchQuery({
    search: multiLine ? fields.query.replace(REGEX_SPECIAL, '\\$&') : fields.query,
    replace: fields.replaceText,
    regexp: fields.regex || multiLine,
    caseSensitive: fields.caseSensitive,
    wholeWord: fields.wholeWord,
    literal: !fields.regex && !multiLine,
    test: fields.inSelection ? scopeTest : undefined,
  });
}

/** How the replacement of the bar's query expands. */
export function replacementMode(fields: Pick<FindFields, 'regex' | 'query'>): ReplacementMode {
  if (fields.regex) return 'regex';
  return /[\r\n]/.test(fields.query) ? 'escapes' : 'literal';
}

/** The query field is marked invalid when it holds text that builds no valid query. */
export function queryInvalid(fields: FindFields): boolean {
  return fields.query !== '' && !findBarQuery(fields).valid;
}

const numberFormat = new Intl.NumberFormat();

/** The bar's count text: "Invalid regex", nothing, "No results", or "{current} of {total}" ("?" and "100k+" where they apply). */
export function countText(count: MatchCount | null, invalid: boolean): string {
  if (invalid) return 'Invalid regex';
  if (count === null) return '';
  if (count.total === 0) return 'No results';
  const current = count.current === 0 ? '?' : numberFormat.format(count.current);
  const total = count.total >= MATCH_COUNT_CAP ? '100k+' : numberFormat.format(count.total);
  return `${current} of ${total}`;
}

/** "Replaced {n} occurrence{s}." with the cap shown as "100k+". */
export function replacedMessage(n: number): string {
  const shown = n >= MATCH_COUNT_CAP ? '100k+' : numberFormat.format(n);
  return `Replaced ${shown} occurrence${n === 1 ? '' : 's'}.`;
}

/** The query's seed from a selection: its text when it is one line shorter than 500 characters. */
export function seedFindQuery(state: EditorState): string | null {
  const main = state.selection.main;
  if (main.empty || main.to - main.from >= SEED_MAX_CHARS) return null;
  const text = state.sliceDoc(main.from, main.to);
  return /[\r\n]/.test(text) ? null : text;
}

function* matches(state: EditorState, query: SearchQuery, from = 0, to = state.doc.length): Generator<Match> {
  if (isLiteralQuery(query)) {
    for (const m of literalMatches(state, query, from, to)) yield { ...m, groups: [state.sliceDoc(m.from, m.to)] };
    return;
  }
  const cursor = query.getCursor(state, from, to) as Iterator<{ from: number; to: number; match?: RegExpExecArray }>;
  for (let step = cursor.next(); !step.done; step = cursor.next()) {
    const { from: a, to: b, match } = step.value;
    yield { from: a, to: b, groups: match ?? [state.sliceDoc(a, b)] };
  }
}

function firstMatch(state: EditorState, query: SearchQuery, from: number, to?: number): Match | null {
  for (const m of matches(state, query, from, to)) return m;
  return null;
}

/** The first match at or after `pos`, else the first before it (wrapping); null when there is none. */
export function nextMatchFrom(state: EditorState, query: SearchQuery, pos: number): Match | null {
  return firstMatch(state, query, pos) ?? (pos > 0 ? firstMatch(state, query, 0) : null);
}

/**
 * Counts the matches from the start of the document up to the cap; `current` is
 * the 1-based number of the match that is the main selection (0 when none is).
 */
export function countMatches(state: EditorState, query: SearchQuery, cap = MATCH_COUNT_CAP): MatchCount {
  const { from, to } = state.selection.main;
  let total = 0;
  let current = 0;
  for (const m of matches(state, query)) {
    total += 1;
    if (m.from === from && m.to === to) current = total;
    if (total >= cap) break;
  }
  return { current, total };
}

/** Sets the query on the view when it differs from the view's own. */
export function setQueryOn(view: EditorView, query: SearchQuery): void {
  if (!getSearchQuery(view.state).eq(query)) view.dispatch({ effects: setSearchQuery.of(query) });
}

/**
 * The matches of one query in one version of a document, up to the cap. A
 * selection that moves without an edit is counted against it by binary search
 * instead of walking the matches again.
 */
export interface MatchList {
  doc: Text;
  query: SearchQuery;
  froms: Float64Array;
  tos: Float64Array;
  total: number;
}

export function listMatches(state: EditorState, query: SearchQuery, cap = MATCH_COUNT_CAP): MatchList {
  const froms: number[] = [];
  const tos: number[] = [];
  for (const m of matches(state, query)) {
    froms.push(m.from);
    tos.push(m.to);
    if (froms.length >= cap) break;
  }
  return { doc: state.doc, query, froms: Float64Array.from(froms), tos: Float64Array.from(tos), total: froms.length };
}

/** The count for the state, from `list` when it was made for the same text and query. */
export function countWith(state: EditorState, query: SearchQuery, list: MatchList | null): { count: MatchCount; list: MatchList } {
  const usable = list !== null && list.doc === state.doc && list.query.eq(query) ? list : listMatches(state, query);
  const { from, to } = state.selection.main;
  let lo = 0;
  let hi = usable.total;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (usable.froms[mid] < from) lo = mid + 1;
    else hi = mid;
  }
  // Empty matches can share a start with the match after them.
  let current = 0;
  for (let i = lo; i < usable.total && usable.froms[i] === from; i++) {
    if (usable.tos[i] === to) {
      current = i + 1;
      break;
    }
  }
  return { count: { current, total: usable.total }, list: usable };
}

/** Selects the first match at or after the main selection's start (wrapping), scrolled to the centre, unless it is selected already. */
export function selectNearestMatch(view: EditorView, query: SearchQuery): void {
  const { state } = view;
  const main = state.selection.main;
  const m = nextMatchFrom(state, query, main.from);
  if (!m || (m.from === main.from && m.to === main.to)) return;
  view.dispatch({
    selection: EditorSelection.single(m.from, m.to),
    effects: EditorView.scrollIntoView(m.from, { y: 'center' }),
    userEvent: 'select.search',
  });
}

/**
 * Replace with Preserve Case: the first press on a match that is not the
 * selection only selects it; a press on the selected match replaces it and
 * selects the following one.
 */
export function replaceNextPreservingCase(view: EditorView, query: SearchQuery, mode: ReplacementMode): boolean {
  const { state } = view;
  if (state.readOnly) return false;
  const main = state.selection.main;
  const m = nextMatchFrom(state, query, main.from);
  if (!m) return false;
  if (m.from !== main.from || m.to !== main.to) {
    view.dispatch({
      selection: EditorSelection.single(m.from, m.to),
      effects: EditorView.scrollIntoView(m.from, { y: 'center' }),
      userEvent: 'select.search',
    });
    return true;
  }
  const insert = preserveCaseText(state.sliceDoc(m.from, m.to), expandReplacement(query.replace, mode, m.groups));
  const changes = state.changes({ from: m.from, to: m.to, insert });
  const searchFrom = m.to > m.from ? m.to : m.to + 1;
  let next = searchFrom <= state.doc.length ? firstMatch(state, query, searchFrom) : null;
  next ??= firstMatch(state, query, 0);
  const selection =
    next && (next.from !== m.from || next.to !== m.to)
      ? EditorSelection.range(changes.mapPos(next.from, 1), changes.mapPos(next.to, 1))
      : EditorSelection.cursor(m.from + insert.length);
  view.dispatch({
    changes,
    selection,
    effects: EditorView.scrollIntoView(selection.from, { y: 'center' }),
    userEvent: 'input.replace',
  });
  return true;
}

/** Replaces every match in one transaction, each in the letter case of its match; answers how many. */
export function replaceAllPreservingCase(view: EditorView, query: SearchQuery, mode: ReplacementMode): number {
  const { state } = view;
  if (state.readOnly) return 0;
  const changes: Array<{ from: number; to: number; insert: string }> = [];
  for (const m of matches(state, query)) {
    const insert = preserveCaseText(state.sliceDoc(m.from, m.to), expandReplacement(query.replace, mode, m.groups));
    changes.push({ from: m.from, to: m.to, insert });
  }
  if (changes.length) view.dispatch({ changes, userEvent: 'input.replace.all' });
  return changes.length;
}

/** Counts the matches Replace All will replace, up to the cap. */
export function countForReplaceAll(state: EditorState, query: SearchQuery): number {
  if (state.readOnly) return 0;
  let n = 0;
  for (const _m of matches(state, query)) if (++n >= MATCH_COUNT_CAP) break;
  return n;
}

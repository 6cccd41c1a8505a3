// Matches of a plain (not regular-expression) query, found line by line with
// indexOf. CodeMirror's string cursor compares character by character through a
// normalising function, which takes seconds over tens of megabytes; the find bar
// counts up to 100,000 matches after every edit, so this finds the same matches
// (same case folding, whole-word rule and filter) much faster. A line whose lower
// case changes its length falls back to CodeMirror's cursor, so positions are
// never shifted.

import { SearchCursor, type SearchQuery } from '@codemirror/search';
import { CharCategory, findClusterBreak, type EditorState } from '@codemirror/state';

export interface Span {
  from: number;
  to: number;
}

/** Whether the query is one this module searches (plain, without line breaks). */
export function isLiteralQuery(query: SearchQuery): boolean {
  return !query.regexp && query.literal && query.search !== '' && !/[\r\n]/.test(query.search);
}

function charBefore(text: string, index: number): string {
  return text.slice(findClusterBreak(text, index, false), index);
}

function charAfter(text: string, index: number): string {
  return text.slice(index, findClusterBreak(text, index));
}

/** The matches of a plain query in from..to, in document order, not overlapping. */
export function* literalMatches(state: EditorState, query: SearchQuery, from = 0, to = state.doc.length): Generator<Span> {
  const folded = !query.caseSensitive;
  const needle = folded ? query.search.toLowerCase() : query.search;
  const width = query.search.length;
  const categorizer = query.wholeWord ? state.charCategorizer(state.selection.main.head) : null;
  const test = query.test;
  const normalize = folded ? (s: string) => s.toLowerCase() : undefined;
  const isWord = (s: string) => categorizer!(s) === CharCategory.Word;

  let pos = from;
  const iter = state.doc.iterRange(from, to);
  for (iter.next(); !iter.done; iter.next()) {
    const line = iter.value;
    const start = pos;
    pos += line.length;
    if (iter.lineBreak || line.length < width) continue;
    const hay = folded ? line.toLowerCase() : line;
    if (hay.length !== line.length) {
      // Case folding changed the length: CodeMirror's cursor keeps the positions right.
      const cursor = new SearchCursor(state.doc, query.search, start, start + line.length, normalize);
      for (cursor.next(); !cursor.done; cursor.next()) {
        const m = cursor.value;
        if (accept(m.from, m.to)) yield { from: m.from, to: m.to };
      }
      continue;
    }
    for (let at = hay.indexOf(needle); at >= 0; ) {
      const a = start + at;
      if (accept(a, a + width)) {
        yield { from: a, to: a + width };
        at = hay.indexOf(needle, at + width);
      } else at = hay.indexOf(needle, at + 1);
    }
  }

  function accept(a: number, b: number): boolean {
    if (categorizer) {
      const before = state.doc.sliceString(Math.max(0, a - 2), Math.min(state.doc.length, b + 2));
      const base = Math.max(0, a - 2);
      const startOk = !isWord(charBefore(before, a - base)) || !isWord(charAfter(before, a - base));
      const endOk = !isWord(charAfter(before, b - base)) || !isWord(charBefore(before, b - base));
      if (!(startOk && endOk)) return false;
    }
    return test ? test(state.sliceDoc(a, b), state, a, b) : true;
  }
}

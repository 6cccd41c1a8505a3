import { search, type SearchQuery } from '@codemirror/search';
import { EditorSelection, EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import { findScopeField, setFindScopes } from './findScope';
import {
  countMatches,
  countText,
  countWith,
  findBarQuery,
  MATCH_COUNT_CAP,
  nextMatchFrom,
  queryInvalid,
  replaceAllPreservingCase,
  replacedMessage,
  replaceNextPreservingCase,
  seedFindQuery,
  type FindFields,
} from './findQuery';

const FIELDS: FindFields = { query: '', replaceText: '', regex: false, caseSensitive: false, wholeWord: false, inSelection: false };

function state(doc: string, anchor = 0, head = anchor): EditorState {
  return EditorState.create({ doc, selection: EditorSelection.single(anchor, head), extensions: [search(), findScopeField] });
}

// The replace functions only read the view's state and dispatch to it; a state
// holder stands in for the view (jsdom cannot lay one out).
function viewOf(doc: string, anchor = 0, head = anchor, readOnly = false): EditorView {
  const holder = {
    state: EditorState.create({
      doc,
      selection: EditorSelection.single(anchor, head),
      extensions: [search(), findScopeField, EditorState.readOnly.of(readOnly)],
    }),
    dispatch(spec: Parameters<EditorState['update']>[0]) {
      holder.state = holder.state.update(spec).state;
    },
  };
  return holder as unknown as EditorView;
}

function all(st: EditorState, query: SearchQuery): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  const cursor = query.getCursor(st);
  for (let s = cursor.next(); !s.done; s = cursor.next()) out.push([s.value.from, s.value.to]);
  return out;
}

describe('countText', () => {
  it.each([
    [null, false, ''],
    [{ current: 0, total: 0 }, false, 'No results'],
    [{ current: 0, total: 3 }, false, '? of 3'],
    [{ current: 2, total: 1234 }, false, '2 of 1,234'],
    [{ current: 7, total: MATCH_COUNT_CAP }, false, '7 of 100k+'],
    [{ current: 1, total: 1 }, true, 'Invalid regex'],
  ])('%j (invalid %s) reads %j', (count, invalid, text) => {
    expect(countText(count, invalid)).toBe(text);
  });

  it('reports replacements with the plural and the cap', () => {
    expect([replacedMessage(1), replacedMessage(2), replacedMessage(MATCH_COUNT_CAP)]).toEqual([
      'Replaced 1 occurrence.',
      'Replaced 2 occurrences.',
      'Replaced 100k+ occurrences.',
    ]);
  });
});

describe('findBarQuery', () => {
  it('finds a multi-line plain query literally, regular-expression characters included', () => {
    const doc = 'a.b\n(c)*\na.b\nx(c)*';
    const query = findBarQuery({ ...FIELDS, query: 'a.b\n(c)*' });
    expect(query.regexp).toBe(true);
    expect(all(state(doc), query)).toEqual([[0, 8]]);
    expect(all(state('axb\n(c)*'), query)).toEqual([]);
  });

  it('marks an invalid regular expression, but not an empty query', () => {
    expect(queryInvalid({ ...FIELDS, query: '(', regex: true })).toBe(true);
    expect(queryInvalid({ ...FIELDS, query: '(' })).toBe(false);
    expect(queryInvalid({ ...FIELDS, query: '', regex: true })).toBe(false);
  });

  it('keeps matches inside the find scopes in selection mode', () => {
    let st = state('foo foo foo');
    st = st.update({ effects: setFindScopes.of([{ from: 4, to: 11 }]) }).state;
    expect(all(st, findBarQuery({ ...FIELDS, query: 'foo', inSelection: true }))).toEqual([
      [4, 7],
      [8, 11],
    ]);
    // Queries that differ in nothing else are equal, so the view's query is not set again.
    expect(findBarQuery({ ...FIELDS, query: 'x', inSelection: true }).eq(findBarQuery({ ...FIELDS, query: 'x', inSelection: true }))).toBe(true);
  });
});

describe('counting', () => {
  it('counts up to the cap and numbers the selected match', () => {
    const query = findBarQuery({ ...FIELDS, query: 'ab' });
    expect(countMatches(state('ab ab ab', 3, 5), query)).toEqual({ current: 2, total: 3 });
    expect(countMatches(state('ab ab ab', 1), query)).toEqual({ current: 0, total: 3 });
    expect(countMatches(state('ab ab ab ab', 0), query, 2)).toEqual({ current: 0, total: 2 });
  });

  it('counts a moved selection against the matches of the same text, and an edited text afresh', () => {
    const query = findBarQuery({ ...FIELDS, query: 'ab' });
    const start = state('ab ab ab', 0, 2);
    const first = countWith(start, query, null);
    expect(first.count).toEqual({ current: 1, total: 3 });
    const moved = start.update({ selection: EditorSelection.single(6, 8) }).state;
    const again = countWith(moved, query, first.list);
    expect(again.list).toBe(first.list);
    expect(again.count).toEqual({ current: 3, total: 3 });
    const edited = moved.update({ changes: { from: 0, insert: 'ab ' } }).state;
    const fresh = countWith(edited, query, first.list);
    expect(fresh.list).not.toBe(first.list);
    expect(fresh.count).toEqual({ current: 4, total: 4 });
  });

  it('finds the next match at or after a position, wrapping to the first', () => {
    const query = findBarQuery({ ...FIELDS, query: 'x' });
    const st = state('x..x..');
    expect(nextMatchFrom(st, query, 1)).toMatchObject({ from: 3 });
    expect(nextMatchFrom(st, query, 4)).toMatchObject({ from: 0 });
    expect(nextMatchFrom(state('...'), query, 1)).toBeNull();
  });
});

describe('seedFindQuery', () => {
  it('seeds a one-line selection under 500 characters only', () => {
    expect(seedFindQuery(state('hello world', 0, 5))).toBe('hello');
    expect(seedFindQuery(state('a\nb', 0, 3))).toBeNull();
    expect(seedFindQuery(state('x'.repeat(600), 0, 500))).toBeNull();
    expect(seedFindQuery(state('x'.repeat(600), 0, 499))).toHaveLength(499);
    expect(seedFindQuery(state('abc', 1))).toBeNull();
  });
});

describe('replacing with Preserve Case', () => {
  it('replaces FOO, Foo, foo and fOO with BAR, Bar, bar and Bar in one step', () => {
    const view = viewOf('FOO Foo foo fOO');
    const n = replaceAllPreservingCase(view, findBarQuery({ ...FIELDS, query: 'foo', replaceText: 'Bar' }), 'literal');
    expect(n).toBe(4);
    expect(view.state.doc.toString()).toBe('BAR Bar bar Bar');
  });

  it('selects the next match on the first press and replaces it on the second', () => {
    const view = viewOf('x Foo foo', 0);
    const query = findBarQuery({ ...FIELDS, query: 'foo', replaceText: 'bar' });
    replaceNextPreservingCase(view, query, 'literal');
    expect(view.state.doc.toString()).toBe('x Foo foo');
    expect([view.state.selection.main.from, view.state.selection.main.to]).toEqual([2, 5]);
    replaceNextPreservingCase(view, query, 'literal');
    expect(view.state.doc.toString()).toBe('x Bar foo');
    expect([view.state.selection.main.from, view.state.selection.main.to]).toEqual([6, 9]);
    replaceNextPreservingCase(view, query, 'literal');
    expect(view.state.doc.toString()).toBe('x Bar bar');
    expect(view.state.selection.main.empty).toBe(true);
    expect(view.state.selection.main.head).toBe(9);
  });

  it('expands group references for a regular expression', () => {
    const view = viewOf('Key=1 key=2');
    const query = findBarQuery({ ...FIELDS, query: '(\\w+)=(\\d)', regex: true, replaceText: '$2:$1' });
    expect(replaceAllPreservingCase(view, query, 'regex')).toBe(2);
    // The first match is capitalised, so its replacement is too (a leading digit stays as it is).
    expect(view.state.doc.toString()).toBe('1:Key 2:key');
  });

  it('replaces nothing in a read-only document', () => {
    const view = viewOf('foo', 0, 3, true);
    const query = findBarQuery({ ...FIELDS, query: 'foo', replaceText: 'bar' });
    expect(replaceAllPreservingCase(view, query, 'literal')).toBe(0);
    expect(replaceNextPreservingCase(view, query, 'literal')).toBe(false);
    expect(view.state.doc.toString()).toBe('foo');
  });
});

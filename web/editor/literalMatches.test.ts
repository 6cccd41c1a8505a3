import { search, SearchQuery } from '@codemirror/search';
import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { findScopeField, insideFindScope, setFindScopes } from './findScope';
import { isLiteralQuery, literalMatches } from './literalMatches';

function spans(iter: Iterable<{ from: number; to: number }>): Array<[number, number]> {
  return [...iter].map((m) => [m.from, m.to]);
}

function viaCodeMirror(state: EditorState, query: SearchQuery): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  const cursor = query.getCursor(state);
  for (let s = cursor.next(); !s.done; s = cursor.next()) out.push([s.value.from, s.value.to]);
  return out;
}

const TEXT = [
  'Foo foo FOO foofoo xfoo foox',
  'İstanbul foo İFOO ǅfoo',
  '',
  'aaaa aa a',
  'ßfoo STRASSE strasse',
  'end foo',
].join('\n');

describe('literalMatches', () => {
  const state = EditorState.create({ doc: TEXT, extensions: [search(), findScopeField] });

  it.each([
    { search: 'foo' },
    { search: 'foo', caseSensitive: true },
    { search: 'FOO', wholeWord: true },
    { search: 'foo', wholeWord: true, caseSensitive: true },
    { search: 'aa' },
    { search: 'aa', wholeWord: true },
    { search: 'ifoo' },
    { search: 'strasse' },
    { search: 'o f' },
  ])('finds what CodeMirror finds for %j', (spec) => {
    const query = new SearchQuery({ ...spec, literal: true });
    expect(isLiteralQuery(query)).toBe(true);
    expect(spans(literalMatches(state, query))).toEqual(viaCodeMirror(state, query));
  });

  it('applies the filter of a query, as the find scopes do', () => {
    const scoped = state.update({ effects: setFindScopes.of([{ from: 4, to: 11 }]) }).state;
    const query = new SearchQuery({ search: 'foo', literal: true, test: (_m, st, a, b) => insideFindScope(st, a, b) });
    expect(spans(literalMatches(scoped, query))).toEqual([
      [4, 7],
      [8, 11],
    ]);
  });

  it('leaves regular expressions and multi-line texts to CodeMirror', () => {
    expect(isLiteralQuery(new SearchQuery({ search: 'a.b', regexp: true }))).toBe(false);
    expect(isLiteralQuery(new SearchQuery({ search: 'a\nb', literal: true }))).toBe(false);
    expect(isLiteralQuery(new SearchQuery({ search: '', literal: true }))).toBe(false);
  });
});

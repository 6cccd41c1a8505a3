import { EditorSelection, EditorState } from '@codemirror/state';
import { unifiedMergeView } from '@codemirror/merge';
import { describe, expect, it } from 'vitest';
import { changeCounter, countText } from './counter';
import { compareTitle, distinctLabels, joinEol, splitEol, tabLabel, type DiffSide } from './sides';

function side(label: string, path: string | null): DiffSide {
  return { label, path, text: '', editable: true, encoding: 'UTF-8', bom: false, eol: 'LF', dirty: false, source: { kind: 'text', label, text: '' }, modifiedMs: 0 };
}

describe('line endings of a side', () => {
  it.each([
    ['a\r\nb\r\nc', 'CRLF'],
    ['a\r\nb\n', 'CRLF'], // as many pairs as lone line feeds
    ['a\r\nb\nc\nd\n', 'LF'],
    ['a\rb\rc\n', 'CR'],
    ['a\rb\nc\n', 'LF'],
    ['one line', 'LF'],
    ['', 'LF'],
  ])('%j is %s', (text, eol) => {
    const split = splitEol(text);
    expect(split.eol).toBe(eol);
    expect(split.text).not.toMatch(/\r/);
  });

  it('goes back as it came', () => {
    expect(joinEol('a\nb\n', 'CRLF')).toBe('a\r\nb\r\n');
    expect(joinEol('a\nb\n', 'CR')).toBe('a\rb\r');
    expect(joinEol('a\nb\n', 'LF')).toBe('a\nb\n');
    const crlf = 'x\r\ny\r\n\r\nz';
    const split = splitEol(crlf);
    expect(joinEol(split.text, split.eol)).toBe(crlf);
  });
});

describe('names of a comparison', () => {
  it('tells equal file names apart by their folders', () => {
    const [a, b] = distinctLabels(side('a.txt', '/w/x/a.txt'), side('a.txt', '/w/y/a.txt'));
    expect([a.label, b.label]).toEqual(['x\\a.txt', 'y\\a.txt']);
    expect(compareTitle({ label: 'a.txt', path: '/w/x/a.txt' }, { label: 'a.txt', path: '/w/y/a.txt' })).toBe('a.txt (x ↔ y)');
  });

  it('keeps labels that differ or cannot be told apart', () => {
    const [a, b] = distinctLabels(side('a.txt', '/w/x/a.txt'), side('b.txt', '/w/y/b.txt'));
    expect([a.label, b.label]).toEqual(['a.txt', 'b.txt']);
    const [c, d] = distinctLabels(side('a.txt', '/w/x/a.txt'), side('a.txt', '/v/x/a.txt'));
    expect([c.label, d.label]).toEqual(['a.txt', 'a.txt']);
    const [e, f] = distinctLabels(side('Clipboard', null), side('Clipboard', '/w/Clipboard'));
    expect([e.label, f.label]).toEqual(['Clipboard', 'Clipboard']);
  });

  it.each([
    [{ label: 'a.txt', path: '/w/a.txt' }, { label: 'a.txt (unsaved)', path: '/w/a.txt' }, 'a.txt ↔ a.txt (unsaved)'],
    [{ label: 'A.TXT', path: '/w/x/A.TXT' }, { label: 'a.txt', path: '/w/y/a.txt' }, 'A.TXT (x ↔ y)'],
    [{ label: 'Clipboard', path: null }, { label: 'notes.md', path: '/w/notes.md' }, 'Clipboard ↔ notes.md'],
  ])('titles %j and %j', (a, b, title) => {
    expect(compareTitle(a, b)).toBe(title);
  });

  it('marks a tab with unsaved changes', () => {
    expect(tabLabel('notes.md', true)).toBe('notes.md (unsaved)');
    expect(tabLabel('notes.md', false)).toBe('notes.md');
  });
});

describe('the change counter', () => {
  const original = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'].join('\n');
  const changed = ['a', 'B', 'c', 'd', 'e', 'f', 'g', 'h', 'I', 'j'].join('\n');
  const state = (head: number) =>
    EditorState.create({ doc: changed, selection: EditorSelection.cursor(head), extensions: unifiedMergeView({ original }) });

  it('names the change that holds the cursor', () => {
    const line = (n: number) => changed.split('\n').slice(0, n - 1).join('\n').length + (n > 1 ? 1 : 0);
    expect(changeCounter(state(0))).toEqual({ index: 0, total: 2 });
    expect(changeCounter(state(line(2)))).toEqual({ index: 1, total: 2 });
    expect(changeCounter(state(line(2) + 1))).toEqual({ index: 1, total: 2 });
    expect(changeCounter(state(line(3)))).toEqual({ index: 0, total: 2 });
    expect(changeCounter(state(line(9)))).toEqual({ index: 2, total: 2 });
  });

  it.each([
    [{ index: 0, total: 0 }, 'No differences'],
    [{ index: 0, total: 1 }, '1 change'],
    [{ index: 0, total: 4 }, '4 changes'],
    [{ index: 2, total: 4 }, 'Change 2 of 4'],
  ])('reads %j as %s', (count, text) => {
    expect(countText(count)).toBe(text);
  });
});

import { EditorState, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { blameAge, blameTexts } from './gitBlame';
import { changeMarkers, lineChangesOf, revertChange, setChangeBase, type LineChange } from './gitChanges';
import {
  conflictAtCursor,
  conflictMarks,
  conflictsOf,
  gotoConflict,
  resolveAllConflicts,
  resolveConflict,
  scanConflicts,
  setConflictHooks,
} from './conflicts';
import { conflictSideLabel, conflictSideLines } from './conflictBlocks';

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
  setConflictHooks({ cleared: undefined, compare: undefined, note: undefined });
});

function viewWith(doc: string, extension = [changeMarkers, conflictMarks]): EditorView {
  const view = new EditorView({ state: EditorState.create({ doc, extensions: extension }), parent: document.body });
  views.push(view);
  return view;
}

function withBase(base: string, doc: string): EditorView {
  const view = viewWith(doc);
  view.dispatch({ effects: setChangeBase.of(Text.of(base.split('\n'))) });
  return view;
}

const kinds = (view: EditorView) => lineChangesOf(view.state).map((c) => [c.kind, c.first, c.last, c.aFirst, c.aLast]);

describe('change markers', () => {
  it.each<[string, string, string, (string | number)[][]]>([
    ['a line added at the end after a final line feed', 'a\nb\n', 'a\nb\nc\n', [['added', 3, 3, 3, 2]]],
    ['a line added at the end without a final line feed', 'a\nb', 'a\nb\nc', [['added', 3, 3, 3, 2]]],
    ['a line changed', 'a\nb\nc\n', 'a\nB\nc\n', [['modified', 2, 2, 2, 2]]],
    ['a line deleted in the middle', 'a\nb\nc\n', 'a\nc\n', [['deleted', 2, 1, 2, 2]]],
    ['the first line deleted', 'a\nb\n', 'b\n', [['deleted', 1, 0, 1, 1]]],
    ['two changes apart', 'a\nb\nc\nd\ne\nf\n', 'A\nb\nc\nd\ne\nF\n', [['modified', 1, 1, 1, 1], ['modified', 6, 6, 6, 6]]],
    ['nothing changed', 'a\nb\n', 'a\nb\n', []],
  ])('%s', (_name, base, doc, want) => {
    expect(kinds(withBase(base, doc))).toEqual(want);
  });

  it('keeps changes far apart in a long file apart', () => {
    const lines = Array.from({ length: 10_000 }, (_, i) => `line ${i} of the committed text`);
    const edited = lines.map((l, i) => (i % 2_500 === 1_250 ? `line ${i} edited` : l));
    const view = withBase(lines.join('\n'), edited.join('\n'));
    expect(kinds(view)).toEqual([1_251, 3_751, 6_251, 8_751].map((n) => ['modified', n, n, n, n]));
    view.dispatch({ changes: { from: view.state.doc.line(5_000).from, insert: 'typed ' } });
    expect(kinds(view)).toHaveLength(5);
  });

  it('follows an edit and drops everything with a null base', () => {
    const view = withBase('a\nb\nc\n', 'a\nb\nc\n');
    view.dispatch({ changes: { from: 2, to: 3, insert: 'X' } });
    expect(kinds(view)).toEqual([['modified', 2, 2, 2, 2]]);
    view.dispatch({ changes: { from: view.state.doc.length, insert: 'd\n' } });
    expect(kinds(view)).toEqual([['modified', 2, 2, 2, 2], ['added', 4, 4, 4, 3]]);
    view.dispatch({ effects: setChangeBase.of(null) });
    expect(kinds(view)).toEqual([]);
  });
});

describe('revertChange', () => {
  it.each<[string, string, string]>([
    ['a changed line', 'a\nb\nc\n', 'a\nB\nB2\nc\n'],
    ['a deleted line in the middle', 'a\nb\nc\n', 'a\nc\n'],
    ['deleted lines at the end', 'a\nb\nc', 'a'],
    ['an addition in the middle', 'a\nc\n', 'a\nb\nb2\nc\n'],
    ['an addition at the very end', 'a\nb', 'a\nb\nc\nd'],
    ['an addition that is the whole document', '', 'x\ny'],
    ['the first line deleted', 'a\nb\n', 'b\n'],
  ])('puts back %s', (_name, base, doc) => {
    const view = withBase(base, doc);
    const [change] = lineChangesOf(view.state);
    revertChange(view, change as LineChange);
    expect(view.state.doc.toString()).toBe(base);
    expect(lineChangesOf(view.state)).toEqual([]);
  });
});

describe('blameAge', () => {
  it.each<[number, string]>([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [3_599, '59 minutes ago'],
    [3_600, '1 hour ago'],
    [2 * 86_400, '2 days ago'],
    [7 * 86_400, '1 week ago'],
    [2_592_000, '1 month ago'],
    [2 * 31_536_000 + 5, '2 years ago'],
    [-30, 'just now'],
  ])('%d seconds ago reads %s', (age, text) => {
    expect(blameAge(1_700_000_000 - age, 1_700_000_000)).toBe(text);
  });

  it('names uncommitted lines as yours', () => {
    const commit = { sha: '0'.repeat(40), short: '0000000', author: 'Not Committed Yet', email: '', time: 0, summary: '', uncommitted: true };
    expect(blameTexts(commit, 0)).toEqual({ text: 'You · not committed yet', title: 'This line has changes that are not committed.' });
    const real = { ...commit, author: 'Ann', email: 'ann@x', summary: 'Fix it', short: 'abc1234', uncommitted: false, time: 100 };
    expect(blameTexts(real, 100 + 7_200).text).toBe('Ann, 2 hours ago · Fix it');
    expect(blameTexts(real, 100).title.split('\n').slice(0, 2)).toEqual(['abc1234 Fix it', 'Ann <ann@x>']);
  });
});

const DIFF3 = ['x', '<<<<<<< HEAD', 'ours', '||||||| base', 'old', '=======', 'theirs', '>>>>>>> feature', 'y'].join('\n');
const PLAIN = ['<<<<<<< HEAD', '=======', 'theirs 1', 'theirs 2', '>>>>>>> topic'].join('\n');

describe('conflict scan', () => {
  it.each<[string, string, object[]]>([
    ['a diff3 block with labels', DIFF3, [{ start: 1, base: 3, mid: 5, end: 7, currentLabel: 'HEAD', incomingLabel: 'feature' }]],
    ['CRLF lines', DIFF3.replace(/\n/g, '\r\n'), [{ start: 1, base: 3, mid: 5, end: 7, currentLabel: 'HEAD', incomingLabel: 'feature' }]],
    ['no labels', '<<<<<<<\na\n=======\nb\n>>>>>>>', [{ start: 0, base: null, mid: 2, end: 4, currentLabel: '', incomingLabel: '' }]],
    ['a second start replaces an open block', '<<<<<<< a\n<<<<<<< b\n=======\n>>>>>>> c', [{ start: 1, base: null, mid: 2, end: 3, currentLabel: 'b', incomingLabel: 'c' }]],
    ['an end before the middle marker is not one', '<<<<<<< a\n>>>>>>> x\n=======\n>>>>>>> c', [{ start: 0, base: null, mid: 2, end: 3, currentLabel: 'a', incomingLabel: 'c' }]],
    ['no start marker', '=======\n>>>>>>> c', []],
    ['a marker not at the start of its line', ' <<<<<<< a\n=======\n>>>>>>> c', []],
    ['eight equals signs are no middle', '<<<<<<< a\n========\n>>>>>>> c', []],
    ['an unclosed block', '<<<<<<< a\n=======\nb', []],
  ])('%s', (_name, text, want) => {
    expect(scanConflicts(Text.of(text.split('\n')))).toEqual(want);
  });

  it('skips a document over the limit', () => {
    const text = `${PLAIN}\n${'x'.repeat(4_000_001)}`;
    expect(scanConflicts(Text.of(text.split('\n')))).toEqual([]);
  });

  it.each<[string, string, string]>([
    ['current', 'current', ['x', 'ours', 'y'].join('\n')],
    ['incoming', 'incoming', ['x', 'theirs', 'y'].join('\n')],
    ['both', 'both', ['x', 'ours', 'theirs', 'y'].join('\n')],
  ])('resolves a diff3 block with %s', (_n, side, want) => {
    const view = viewWith(DIFF3);
    resolveConflict(view, conflictsOf(view.state)[0], side as 'current');
    expect(view.state.doc.toString()).toBe(want);
    expect(view.state.selection.main.head).toBe(2);
  });

  it('keeps only the incoming lines when the current side is empty, and drops the line break of an emptied block', () => {
    const view = viewWith(PLAIN);
    resolveConflict(view, conflictsOf(view.state)[0], 'both');
    expect(view.state.doc.toString()).toBe('theirs 1\ntheirs 2');
    const empty = viewWith(`${PLAIN}\nafter`);
    resolveConflict(empty, conflictsOf(empty.state)[0], 'current');
    expect(empty.state.doc.toString()).toBe('after');
  });

  it('calls the cleared hook once when the last block goes, and finds blocks typed by hand', () => {
    const cleared = vi.fn();
    setConflictHooks({ cleared });
    const view = viewWith(`${DIFF3}\n${PLAIN}`);
    expect(conflictsOf(view.state)).toHaveLength(2);
    resolveConflict(view, conflictsOf(view.state)[0], 'current');
    expect(cleared).not.toHaveBeenCalled();
    resolveConflict(view, conflictsOf(view.state)[0], 'incoming');
    expect(cleared).toHaveBeenCalledTimes(1);
    expect(conflictsOf(view.state)).toEqual([]);
    const typed = viewWith('<<<<<<< a\n=======\n>>>>>>');
    typed.dispatch({ changes: { from: typed.state.doc.length, insert: '>' } });
    expect(conflictsOf(typed.state)).toHaveLength(1);
  });

  it('resolves every block in one step and moves between them', () => {
    const view = viewWith(`${DIFF3}\n${PLAIN}\nz`);
    view.dispatch({ selection: { anchor: 0 } });
    expect(gotoConflict(view, 1)).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(2);
    expect(gotoConflict(view, 1)).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(10);
    expect(conflictAtCursor(view.state)?.start).toBe(9);
    expect(gotoConflict(view, -1)).toBe(true);
    expect(view.state.doc.lineAt(view.state.selection.main.head).number).toBe(2);
    expect(resolveAllConflicts(view, 'incoming')).toBe(2);
    expect(view.state.doc.toString()).toBe('x\ntheirs\ny\ntheirs 1\ntheirs 2\nz');
    expect(gotoConflict(view, 1)).toBe(false);
  });

  it.each<[string, string, string]>([
    ['current', '', 'Current'],
    ['incoming', '  topic  ', 'Incoming (topic)'],
    ['current', 'x'.repeat(48), `Current (${'x'.repeat(48)})`],
    ['current', 'x'.repeat(49), `Current (${'x'.repeat(47)}…)`],
  ])('labels %s %j', (side, label, want) => {
    expect(conflictSideLabel(side as 'current', label)).toBe(want);
  });

  it('keeps the lines of each side', () => {
    const lines = DIFF3.split('\n');
    const [block] = scanConflicts(Text.of(lines));
    expect(conflictSideLines(lines, block, 'current')).toEqual(['ours']);
    expect(conflictSideLines(lines, block, 'both')).toEqual(['ours', 'theirs']);
  });

  it('draws a bar with the note and a compare button when hooked', () => {
    setConflictHooks({ note: () => 'Current is your branch', compare: () => undefined });
    const view = viewWith(DIFF3);
    const bar = view.dom.querySelector('.cm-conflict-bar')!;
    expect(bar.textContent).toBe('Conflict 1 of 1Accept CurrentAccept IncomingAccept BothCompareCurrent is your branch');
    expect(bar.querySelector('button')!.title).toBe('Keep Current (HEAD): what your branch has');
    (bar.querySelectorAll('button')[1] as HTMLButtonElement).click();
    expect(view.state.doc.toString()).toBe('x\ntheirs\ny');
  });
});

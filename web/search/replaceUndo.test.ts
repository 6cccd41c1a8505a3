import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeShell } from '../core/testShell';
import { appStore } from '../core/store';
import type { ReplaceResult } from './api';
import { parseUndoRecord, rememberReplaceUndo, undoEntriesOf, undoReplaceInFiles } from './replaceUndo';
import { filesPastBudget } from './run';

vi.mock('../core/shell', () => import('../core/testShell'));
const asked: Array<{ title: string; message: string }> = [];
vi.mock('../core/dialogs', () => ({
  ask: (title: string, message: string) => {
    asked.push({ title, message });
    return Promise.resolve(true);
  },
}));

const ENTRY = { path: '/w/a.txt', backup: '/u/0.bak', digest: 'ab12' };

describe('parseUndoRecord', () => {
  it.each([
    ['null', null],
    ['empty text', ''],
    ['not JSON', '{entries'],
    ['an array', '[]'],
    ['summary not a text', JSON.stringify({ summary: 1, entries: [ENTRY] })],
    ['no entries', JSON.stringify({ summary: 's', entries: [] })],
    ['an entry that is not an object', JSON.stringify({ summary: 's', entries: [ENTRY, 'x'] })],
    ['an empty digest', JSON.stringify({ summary: 's', entries: [ENTRY, { ...ENTRY, digest: '' }] })],
    ['a missing backup', JSON.stringify({ summary: 's', entries: [{ path: '/a', digest: 'd' }] })],
  ])('rejects %s as a whole', (_name, text) => {
    expect(parseUndoRecord(text)).toBeNull();
  });

  it('accepts any key order and an empty summary, and keeps only the three entry fields', () => {
    const text = JSON.stringify({ entries: [{ digest: 'd', extra: 1, backup: '/b', path: '/p' }], summary: '' });
    expect(parseUndoRecord(text)).toEqual({ summary: '', entries: [{ path: '/p', backup: '/b', digest: 'd' }] });
  });
});

describe('undoEntriesOf', () => {
  it('keeps only rewritten files with a backup and a digest, in order', () => {
    const r = (path: string, replaced: number, error: string | null, backup: string | null, digest: string | null): ReplaceResult => ({
      path,
      replaced,
      error,
      backup,
      digest,
    });
    const answers = [
      r('/1', 2, null, '/u/0.bak', 'd1'),
      r('/2', 0, null, null, null), // nothing to replace
      r('/3', 0, 'changed since the search; file left unchanged (search again)', null, null),
      r('/4', 3, null, null, 'd4'), // past the backup budget
      r('/5', 1, null, '/u/4.bak', 'd5'),
    ];
    expect(undoEntriesOf(answers)).toEqual([
      { path: '/1', backup: '/u/0.bak', digest: 'd1' },
      { path: '/5', backup: '/u/4.bak', digest: 'd5' },
    ]);
  });
});

describe('filesPastBudget', () => {
  const MiB = 1024 * 1024;
  it.each([
    ['four files that fill the budget exactly', [256 * MiB, 256 * MiB, 256 * MiB, 256 * MiB], 0],
    ['a fifth file past it', [256 * MiB, 256 * MiB, 256 * MiB, 256 * MiB, 1], 1],
    ['an empty fifth file still fits', [256 * MiB, 256 * MiB, 256 * MiB, 256 * MiB, 0], 0],
    ['a small file after a large one that did not fit', [900 * MiB, 200 * MiB, 100 * MiB], 1],
  ])('%s', (_name, sizes, past) => {
    expect(filesPastBudget(sizes)).toBe(past);
  });
});

describe('the undo record and the undo command', () => {
  beforeEach(() => {
    fakeShell.invoke.mockClear();
    fakeShell.answer = null;
    fakeShell.error = null;
    asked.length = 0;
    appStore.setState({ toasts: [], replaceUndo: null, docs: [] });
  });
  const sent = (cmd: string) => fakeShell.invoke.mock.calls.filter((c) => c[0] === cmd).map((c) => c[1]);
  const lastToast = () => appStore.getState().toasts.at(-1);

  it('hands the record to the back end as compact JSON, entries first; null drops it', () => {
    rememberReplaceUndo({ summary: 'a → b', entries: [ENTRY] });
    expect(appStore.getState().replaceUndo).toEqual({ summary: 'a → b', entries: [ENTRY] });
    rememberReplaceUndo(null);
    expect(appStore.getState().replaceUndo).toBeNull();
    expect(sent('replace_undo_record_set')).toEqual([
      { record: `{"entries":[{"path":"/w/a.txt","backup":"/u/0.bak","digest":"ab12"}],"summary":"a → b"}` },
      { record: null },
    ]);
  });

  it('says so when there is nothing to undo', async () => {
    await undoReplaceInFiles();
    expect(asked).toEqual([]);
    expect(lastToast()).toMatchObject({ message: 'Nothing to undo: no Replace in Files to restore.', kind: 'info' });
  });

  it('speaks of one file in the singular, and drops the record after the undo', async () => {
    appStore.setState({ replaceUndo: { summary: 'foo → bar', entries: [ENTRY] } });
    fakeShell.answer = [{ path: ENTRY.path, replaced: 1, error: null, backup: null, digest: null }];
    await undoReplaceInFiles();
    expect(asked).toEqual([
      { title: 'Undo Replace in Files?', message: 'Restores 1 file to their contents before "foo → bar". Files edited since then are left alone.' },
    ]);
    expect(sent('undo_replace_in_files')).toEqual([{ entries: [ENTRY] }]);
    expect(lastToast()).toMatchObject({ message: 'Restored 1 file', kind: 'success' });
    expect(appStore.getState().replaceUndo).toBeNull();
    expect(sent('replace_undo_record_set')).toEqual([{ record: null }]);
  });

  it('names the first five failures and counts them all', async () => {
    const entries = Array.from({ length: 9 }, (_, i) => ({ ...ENTRY, path: `/w/sub/f${i}.txt` }));
    appStore.setState({ replaceUndo: { summary: 's', entries } });
    fakeShell.answer = entries.map((e, i) => ({
      path: e.path,
      replaced: i < 2 ? 1 : 0,
      error: i < 2 ? null : 'changed since the replace; not restored',
      backup: null,
      digest: null,
    }));
    await undoReplaceInFiles();
    const t = lastToast();
    expect(t?.kind).toBe('warning');
    expect(t?.message.split('\n')).toEqual([
      'Restored 2 files; 7 not restored',
      ...[2, 3, 4, 5, 6].map((i) => `f${i}.txt: changed since the replace; not restored`),
    ]);
    expect(appStore.getState().replaceUndo).toBeNull();
  });

  it('keeps the record when the back end could not run the undo', async () => {
    const record = { summary: 's', entries: [ENTRY] };
    appStore.setState({ replaceUndo: record });
    fakeShell.error = 'the undo failed';
    await undoReplaceInFiles();
    expect(lastToast()).toMatchObject({ message: 'the undo failed', kind: 'error' });
    expect(appStore.getState().replaceUndo).toBe(record);
  });
});

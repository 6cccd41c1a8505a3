import { describe, expect, it } from 'vitest';
import {
  deepestRoot,
  discardText,
  gitGuardKind,
  lineList,
  lostEditsText,
  missingText,
  notSavedText,
  relativeToRoot,
  unsavedFiles,
  unsavedFilesOfPaths,
  unsavedFilesOfRepo,
  unsavedGuardDialog,
  type GuardTab,
  type UnsavedFile,
} from './guards';
import { keptChangedText, nameList, reloadedText } from '../documents';

const text = (id: string, path: string | null, dirty = true, missingOnly = false): GuardTab => ({
  id,
  kind: 'text',
  path,
  dirty,
  missingOnly,
});

const file = (name: string, rel = name): UnsavedFile => ({ path: `/r/${rel}`, name, rel, docs: [] });

describe('listing unsaved files', () => {
  const compare: GuardTab = {
    id: 'c1',
    kind: 'diff',
    path: null,
    dirty: true,
    sides: {
      left: { which: 'left', path: '/repo/a.txt', dirty: false, editable: false },
      right: { which: 'right', path: '/repo/a.txt', dirty: true, editable: true },
    },
  };

  it('gives one entry per file, however many tabs and sides show it', () => {
    const tabs = [
      text('t1', '/repo/a.txt'),
      compare,
      text('t2', '/repo/gone.txt', true, true),
      text('t3', '/repo/clean.txt', false),
      text('t4', null),
      { ...text('b1', '/repo/big.log'), kind: 'big' },
    ];
    expect(unsavedFiles(tabs, () => true, '/repo/')).toEqual([
      { path: '/repo/a.txt', name: 'a.txt', rel: 'a.txt', docs: [{ id: 't1' }, { id: 'c1', side: 'right' }] },
      { path: '/repo/big.log', name: 'big.log', rel: 'big.log', docs: [{ id: 'b1' }] },
    ]);
  });

  it('gives a file in a nested repository to the nested one only', () => {
    const tabs = [text('1', '/repo/sub/x.txt'), text('2', '/repo/y.txt'), text('3', '/repo2/z.txt')];
    const roots = ['/repo', '/repo/sub'];
    expect(unsavedFilesOfRepo(tabs, '/repo/sub', roots).map((f) => f.rel)).toEqual(['x.txt']);
    expect(unsavedFilesOfRepo(tabs, '/repo', roots).map((f) => f.rel)).toEqual(['y.txt']);
    expect(deepestRoot('/repo/sub/x.txt', roots)).toBe('/repo/sub');
    expect(deepestRoot('/other/x.txt', roots)).toBeNull();
    // Case matters: /Repo is another folder.
    expect(unsavedFilesOfPaths([text('4', '/Repo/y.txt'), text('5', '/repo/y.txt')], ['/repo/y.txt']).map((f) => f.path)).toEqual([
      '/repo/y.txt',
    ]);
  });

  it('makes git paths relative to the longest root', () => {
    expect(relativeToRoot('/w/repo/sub/a.txt', ['/w/repo', '/w/repo/sub'])).toBe('a.txt');
    expect(relativeToRoot('/w/repo/A.txt', ['/w/repo/'])).toBe('A.txt');
    expect(relativeToRoot('/w/repository/a.txt', ['/w/repo'])).toBe('/w/repository/a.txt');
  });
});

describe('guard kinds', () => {
  it('follows the table', () => {
    expect(['switch', 'stash', 'continue'].map(gitGuardKind)).toEqual(['dialog', 'dialog', 'dialog']);
    expect(['discard', 'take-side'].map(gitGuardKind)).toEqual(['sentence', 'sentence']);
    expect(['push', 'stash-drop', 'reset-soft'].map(gitGuardKind)).toEqual(['never', 'never', 'never']);
    expect(gitGuardKind('toString')).toBeNull();
    expect(gitGuardKind('launch')).toBeNull();
  });
});

describe('texts', () => {
  it('lists names and lines', () => {
    expect(nameList(['a', 'b', 'c', 'd'])).toBe('a, b, c and 1 more');
    expect(nameList(['a', 'b'])).toBe('a and b');
    expect(nameList(['a', 'b', 'c'])).toBe('a, b and c');
    expect(nameList([])).toBe('');
    const twelve = Array.from({ length: 12 }, (_, i) => `f${i + 1}`);
    expect(lineList(twelve).split('\n')).toEqual([...twelve.slice(0, 10), 'and 2 more']);
  });

  it('words the guard question for one file and for several', () => {
    const stash = unsavedGuardDialog({ kind: 'stash' }, [file('a.txt')]);
    expect(stash.title).toBe('Unsaved changes in a.txt');
    expect(stash.text).toBe(
      'A stash takes the files as they are on disk, so the unsaved changes in this open file would not be in it:\n\na.txt\n\nSave it first to stash it too, or continue and keep the unsaved text in its tab.',
    );
    expect(stash.choices.map((c) => [c.label, c.value])).toEqual([
      ['Save', 'save'],
      ['Continue Without Saving', 'continue'],
      ['Cancel', 'cancel'],
    ]);
    const merge = unsavedGuardDialog({ kind: 'merge', name: 'feature' }, [file('a', 'src/a'), file('b', 'b')]);
    expect(merge.title).toBe('Unsaved changes in 2 open files');
    expect(merge.text).toBe(
      'Merging feature into the current commit can rewrite files in this repository, and these open files have unsaved changes:\n\nsrc/a\nb\n\nSave them first, or continue and keep the unsaved text in their tabs.',
    );
    expect(merge.choices[0].label).toBe('Save All');
  });

  it('reports what happened after an action', () => {
    expect(notSavedText({ kind: 'pull' }, ['a', 'b'])).toBe('Not pulled: a and b could not be saved.');
    expect(notSavedText({ kind: 'fetch' }, ['a'])).toBe('Nothing was done: a could not be saved.');
    expect(keptChangedText(['a'])).toBe('a changed on disk; its tab keeps your unsaved text. Saving it overwrites the file.');
    expect(reloadedText(['a', 'b', 'c'])).toBe('3 open files changed on disk and were reloaded.');
    expect(missingText({ kind: 'switch', name: 'main' }, ['a'])).toBe(
      'a is not in the folder after switching to main. Its tab stays open; saving it recreates the file.',
    );
    expect(missingText({ kind: 'abort' }, ['a', 'b'])).toBe(
      'a and b are not in the folder after aborting the operation. Their tabs stay open; saving one recreates the file.',
    );
    expect(missingText(null, ['a'])).toBe('a was deleted or moved on disk. Saving will recreate it.');
  });

  it('words the lost edits of discards and resets', () => {
    expect(lostEditsText('discard', [])).toBe('');
    expect(lostEditsText('discard', [file('a')])).toBe('Unsaved edits in 1 open tab are lost too: a.');
    const many = Array.from({ length: 12 }, (_, i) => file(`n${i}`, `d/n${i}`));
    expect(lostEditsText('reset-hard', many)).toBe(
      `Unsaved edits in open tabs are lost too where the reset rewrites the file: ${many
        .slice(0, 10)
        .map((f) => f.rel)
        .join(', ')}, and 2 more.`,
    );
    expect(lostEditsText('abort', [file('a')])).toBe('Unsaved edits in open tabs are lost too where the abort rewrites the file: a.');
    expect(discardText('a.txt', 1, 1, [file('a.txt')])).toBe(
      'a.txt is not tracked by git and will be moved to the Trash. The unsaved edits in its open tab are lost.',
    );
    expect(discardText('a.txt', 1, 0, [file('a.txt')])).toBe(
      'Your changes to a.txt will be lost, including the unsaved edits in its open tab. Open tabs reload the committed text.',
    );
    expect(discardText('3 files', 3, 1, [file('a')])).toBe(
      'Your changes to 3 files will be lost (1 untracked file goes to the Trash). Unsaved edits in 1 open tab are lost too: a. Open tabs reload the committed text.',
    );
    expect(discardText('2 files', 2, 2, [])).toBe('2 files are not tracked by git and will be moved to the Trash.');
  });
});

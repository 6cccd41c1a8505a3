import { describe, expect, it } from 'vitest';
import type { RepoStatus } from './status';
import { repoStatus, statusFile } from './testRecords';
import {
  changeKind,
  cleanGitError,
  commitButtonLabel,
  conflictsAgainText,
  countText,
  finishFirstText,
  groupChanges,
  groupedKind,
  hasConflictMarkers,
  isRepoMissingError,
  isUncommitted,
  kindLetters,
  kindPriority,
  letterKind,
  nextChangeIndex,
  operationDoneText,
  operationTexts,
  operationTextsOf,
  remoteWebUrl,
  repoNameFor,
  statusBarItem,
  stripUrlUser,
  syncSummary,
  uncommittedId,
} from './texts';

const file = statusFile;
const untracked = (path: string) => file(path, '?', '?', { untracked: true });
const conflicted = (path: string) => file(path, 'U', 'U', { conflicted: true });
const repo = (more: Partial<RepoStatus> = {}): RepoStatus => repoStatus('/w/repo', more);

describe('change kinds', () => {
  it.each([
    [file('/r/a', 'A', 'M'), 'added'],
    [file('/r/a', 'A', '.'), 'added'],
    [file('/r/a', 'A', 'D'), 'deleted'],
    [file('/r/a', '.', 'D'), 'deleted'],
    [file('/r/a', 'R', 'M'), 'renamed'],
    [file('/r/a', 'C', '.'), 'renamed'],
    [file('/r/a', '.', 'M'), 'modified'],
    [file('/r/a', 'M', 'M'), 'modified'],
    [untracked('/r/a'), 'untracked'],
    [conflicted('/r/a'), 'conflict'],
  ] as const)('%o is %s', (f, kind) => {
    expect(changeKind(f)).toBe(kind);
  });

  it('has the letters and weights of the table', () => {
    expect(kindLetters).toEqual({ modified: 'M', added: 'A', deleted: 'D', renamed: 'R', untracked: 'U', conflict: '!' });
    expect(kindPriority).toEqual({ modified: 3, added: 2, deleted: 1, renamed: 2, untracked: 1, conflict: 5 });
  });

  it('reads single letters', () => {
    expect(['?', 'A', 'D', 'R', 'C', 'M', 'T'].map(letterKind)).toEqual([
      'untracked',
      'added',
      'deleted',
      'renamed',
      'renamed',
      'modified',
      'modified',
    ]);
  });
});

describe('groupChanges', () => {
  it('puts a staged and again modified file into both groups, conflicts alone, sorted by name', () => {
    const both = file('/r/z/b.txt', 'M', 'M');
    const staged = file('/r/a/c.txt', 'A', '.');
    const tree = file('/r/y/a.txt', '.', 'M');
    const u = untracked('/r/new.txt');
    const c = conflicted('/r/k.txt');
    const g = groupChanges([both, staged, tree, u, c]);
    expect(g.conflict).toEqual([c]);
    expect(g.staged).toEqual([both, staged]);
    expect(g.changes).toEqual([tree, both, u]);
  });

  it('breaks name ties by full path', () => {
    const a = file('/r/2/x.txt', '.', 'M');
    const b = file('/r/1/x.txt', '.', 'M');
    expect(groupChanges([a, b]).changes).toEqual([b, a]);
  });

  it('sorts from the grouping before as it sorts from nothing', () => {
    const names = ['/r/b.txt', '/r/x/a.txt', '/r/c.txt', '/r/y/a.txt', '/r/A.txt', '/r/é.txt', '/r/e.txt'];
    const before = [...names.map((p) => file(p, '.', 'M')), file('/r/s.txt', 'M', '.'), file('/r/q/s.txt', 'M', 'M'), file('/r/B.txt', 'A', '.')];
    const copy = (f: ReturnType<typeof file>, more = {}) => ({ ...f, ...more });
    const cases: Array<[string, ReturnType<typeof file>[]]> = [
      ['the same records', before],
      ['fresh records of the same paths', before.map((f) => copy(f))],
      ['one file staged', before.map((f, i) => (i === 2 ? copy(f, { index: 'M', worktree: '.' }) : f))],
      ['one file staged and changed again', before.map((f, i) => (i === 0 ? copy(f, { index: 'M' }) : f))],
      ['files gone', before.filter((_, i) => i % 2 === 0)],
      ['files new to the list', [...before, file('/r/0.txt', '.', 'M'), file('/r/z/a.txt', '.', 'M'), untracked('/r/d.txt'), file('/r/Z.txt', '.', 'M')]],
      ['a conflict', before.map((f, i) => (i === 3 ? conflicted(f.path) : f))],
      ['nothing left', []],
    ];
    const previous = groupChanges(before);
    for (const [what, next] of cases) {
      const again = groupChanges(next, previous);
      const fresh = groupChanges(next);
      for (const group of ['conflict', 'staged', 'changes'] as const) {
        expect(again[group].map((f) => f.path), `${what}: ${group}`).toEqual(fresh[group].map((f) => f.path));
        // The records are the new list's own, never the earlier ones.
        for (const f of again[group]) expect(next.includes(f), `${what}: ${f.path}`).toBe(true);
      }
    }
  });

  it('gives each group its own kind', () => {
    const f = file('/r/a', 'D', '.');
    expect(groupedKind(f, 'staged')).toBe('deleted');
    expect(groupedKind(file('/r/a', 'A', 'D'), 'changes')).toBe('deleted');
    expect(groupedKind(file('/r/a', 'R', 'M'), 'staged')).toBe('renamed');
    expect(groupedKind(file('/r/a', 'R', 'M'), 'changes')).toBe('modified');
    expect(groupedKind(untracked('/r/a'), 'changes')).toBe('untracked');
    expect(groupedKind(file('/r/a', 'M', 'M'), 'conflict')).toBe('conflict');
  });
});

describe('cleanGitError', () => {
  it('drops hints and summarises conflicts', () => {
    const text =
      'Error: Auto-merging a\r\nhint: one\n  HINT: two\nCONFLICT (content): a\nCONFLICT (content): b\nCONFLICT (content): c\nCONFLICT (content): d\n';
    expect(cleanGitError(text)).toBe(
      'Stopped on a conflict. Resolve the files under Merge Changes in Source Control and commit, or press Abort to go back.\n\nCONFLICT (content): a\nCONFLICT (content): b\nCONFLICT (content): c\n… and 1 more',
    );
  });

  it('keeps other lines, trimmed, without empty ones', () => {
    expect(cleanGitError('  fatal: no\n\n  error: yes  \nhint: x')).toBe('fatal: no\nerror: yes');
  });

  it('explains its own markers', () => {
    expect(cleanGitError('ombrix-message-failed: gpg failed to sign the data')).toBe(
      'Git could not give the commit its new message. The rebase is still stopped: Continue Rebase tries the message again, Abort puts the branch back as it was. Commit signing is on (commit.gpgsign) and git could not sign: fix signing, or turn it off for this repository, and try again.\n\ngpg failed to sign the data',
    );
    expect(cleanGitError('Error: ombrix-halted:   ')).toBe(
      'Git could not make one of the new commits, so the history edit was undone: nothing was rewritten.',
    );
  });
});

describe('syncSummary', () => {
  it.each([
    [[2, 1, 0, 'origin/main'], 'todo', '2 uncommitted changes, 1 commit to push to origin/main.'],
    [[0, 0, 3, 'origin/main'], 'todo', '3 commits to pull from origin/main.'],
    [[1, 2, 3, 'o/m'], 'warn', '1 uncommitted change. Diverged from o/m: 2 commits to push, 3 to pull. Pull first, then push.'],
    [[0, 0, 1, 'o/m', 'main'], 'warn', 'main was rewritten: o/m still has the old commit. Force Push replaces it with yours.'],
    [[0, 4, 2, 'o/m', 'dev'], 'warn', 'dev was rewritten: o/m still has the 2 old commits. Force Push replaces them with yours.'],
    [[3, 0, 0, 'o/m'], 'local', '3 uncommitted changes. Your commits match o/m.'],
    [[0, 0, 0, 'o/m'], 'ok', 'Everything is committed and matches o/m.'],
    [[20000, 0, 0, 'o/m'], 'local', '20,000 uncommitted changes. Your commits match o/m.'],
  ] as const)('%j', (args, kind, text) => {
    const [changes, ahead, behind, upstream, rewritten] = args as unknown as [number, number, number, string, string?];
    expect(syncSummary(changes, ahead, behind, upstream, rewritten)).toEqual({ kind, text });
  });
});

describe('operation texts', () => {
  it('labels the commit button', () => {
    expect(commitButtonLabel(1, 2, false, 1, null)).toBe('Resolve 1 Conflict First');
    expect(commitButtonLabel(1, 2, false, 3, 'merge')).toBe('Resolve 3 Conflicts First');
    expect(commitButtonLabel(1, 2, true, 0, 'rebase')).toBe('Continue Rebase');
    expect(commitButtonLabel(1, 2, true, 0, null)).toBe('Amend Last Commit');
    expect(commitButtonLabel(0, 0, false, 0, 'merge')).toBe('Commit Merge');
    expect(commitButtonLabel(2, 5, false, 0, 'merge')).toBe('Commit 2 Staged');
    expect(commitButtonLabel(0, 1, false, 0, null)).toBe('Commit All (1 file)');
    expect(commitButtonLabel(0, 3, false, 0, null)).toBe('Commit All (3 files)');
    expect(commitButtonLabel(0, 0, false, 0, null)).toBe('Commit All');
  });

  it('builds the done and again texts', () => {
    expect(finishFirstText('cherry-pick')).toBe('Finish or abort the cherry-pick first');
    expect(operationDoneText('rebase', 'abort')).toBe('Aborted the rebase.');
    expect(operationDoneText('am', 'skip', true)).toBe('Skipped that patch: the patch series is on its next patch.');
    expect(operationDoneText('rebase', 'continue', true)).toBe('Continued: the rebase is on its next commit.');
    expect(operationDoneText('merge', 'continue')).toBe('The merge is finished.');
    expect(conflictsAgainText('rebase', 'continue')).toBe(
      'Continued: the next commit has conflicts too. Resolve them, then Continue Rebase.',
    );
    expect(conflictsAgainText('revert', 'skip')).toBe('Skipped that commit: the next commit has conflicts too. Resolve them.');
  });

  it('has the texts of every operation git reports', () => {
    const rows = Object.entries(operationTexts).map(([op, t]) => [op, t.badge, t.noun, t.item, t.continueLabel, t.abortLabel]);
    expect(rows).toEqual([
      ['merge', 'Merging', 'the merge', 'commit', null, 'Abort Merge'],
      ['rebase', 'Rebasing', 'the rebase', 'commit', 'Continue Rebase', 'Abort Rebase'],
      ['am', 'Applying patches', 'the patch series', 'patch', 'Continue Applying Patches', 'Abort Applying Patches'],
      ['cherry-pick', 'Cherry-picking', 'the cherry-pick', 'commit', null, 'Abort Cherry-pick'],
      ['revert', 'Reverting', 'the revert', 'commit', null, 'Abort Revert'],
    ]);
    expect(operationTexts.rebase.placeholder).toBe(
      "A rebase keeps each commit's own message: resolve the conflicts, then Continue Rebase",
    );
    expect(operationTexts.am.placeholder).toBe(
      'Each patch keeps its own message: resolve the conflicts, then Continue Applying Patches',
    );
    expect(operationTexts.am.sidesNote).toBe('Applying patches: Current is your branch, Incoming is the patch.');
    for (const op of ['merge', 'cherry-pick', 'revert']) {
      expect(operationTexts[op].placeholder).toBeNull();
      expect(operationTexts[op].sidesNote).toBe('');
    }
  });

  it('makes texts for an unknown operation', () => {
    expect(operationTextsOf('bisect')).toEqual({
      badge: 'bisect',
      noun: 'the bisect',
      item: 'commit',
      continueLabel: null,
      abortLabel: 'Abort Bisect',
      placeholder: null,
      sidesNote: '',
    });
    expect(operationTextsOf('toString').noun).toBe('the toString');
  });
});

describe('statusBarItem', () => {
  it('shows a repository without commits that has changes', () => {
    const item = statusBarItem(repo({ branch: null, head: null, files: [untracked('/w/repo/a')] }));
    expect(item.text).toBe('no commits*');
    expect(item.tooltip).toBe('/w/repo\nBranch no commits\n1 changed file\nClick to switch branch');
  });

  it('shows arrows, a detached head and the busy label', () => {
    const item = statusBarItem(repo({ branch: null, ahead: 2, behind: 1, upstream: 'origin/main' }), 'Staging…');
    expect(item.text).toBe('abc1234 (detached) ↓1 ↑2 · Staging…');
    expect(item.tooltip).toBe(
      '/w/repo\nBranch abc1234 (detached), tracking origin/main (2 to push, 1 to pull)\nClick to switch branch',
    );
    expect(statusBarItem(repo({ files: [file('/w/repo/a', '.', 'M'), file('/w/repo/b', '.', 'M')] })).tooltip).toBe(
      '/w/repo\nBranch main\n2 changed files\nClick to switch branch',
    );
  });
});

describe('remote addresses', () => {
  it.each([
    ['https://github.com/o/r.git', 'https://github.com/o/r'],
    ['  http://user:pw@host.example/o/r/  ', 'https://host.example/o/r'],
    ['git@github.com:o/r.git', 'https://github.com/o/r'],
    ['ssh://git@github.com/o/r.git/', 'https://github.com/o/r'],
    ['ssh://git@host:2222/o/r', 'https://host/o/r'],
    ['/srv/git/r.git', null],
    ['file:///srv/r', null],
    ['', null],
  ])('%s', (url, web) => {
    expect(remoteWebUrl(url)).toBe(web);
  });

  it('strips the user part of HTTP addresses only', () => {
    expect(stripUrlUser('https://tok@github.com/o/r')).toBe('https://github.com/o/r');
    expect(stripUrlUser('http://u:p@h/x')).toBe('http://h/x');
    expect(stripUrlUser('git@github.com:o/r')).toBe('git@github.com:o/r');
  });
});

describe('small helpers', () => {
  it('names repositories after folders', () => {
    expect(repoNameFor('/home/me/My Project (v2)/')).toBe('My-Project-v2');
    expect(repoNameFor('/home/me/!!!')).toBe('repository');
    expect(repoNameFor('/x/' + 'a'.repeat(150))).toBe('a'.repeat(100));
    expect(repoNameFor('/x/ok.name_1-2')).toBe('ok.name_1-2');
  });

  it('recognises a missing remote repository', () => {
    expect(isRepoMissingError("remote: Repository not found.\nfatal: repository 'https://x' not found")).toBe(true);
    expect(isRepoMissingError("fatal: '/x' does not appear to be a git repository")).toBe(true);
    expect(isRepoMissingError('fatal: Authentication failed')).toBe(false);
    expect(isRepoMissingError('')).toBe(false);
  });

  it('finds conflict markers at line starts only', () => {
    expect(hasConflictMarkers('a\n<<<<<<< HEAD\nb')).toBe(true);
    expect(hasConflictMarkers('>>>>>>>\r\n')).toBe(true);
    expect(hasConflictMarkers('x\n>>>>>>>')).toBe(true);
    expect(hasConflictMarkers('x <<<<<<< HEAD')).toBe(false);
    expect(hasConflictMarkers('<<<<<<<< eight')).toBe(false);
    expect(hasConflictMarkers('=======')).toBe(false);
  });

  it('moves between changes with wrapping', () => {
    expect(nextChangeIndex([], 3, 1)).toBe(-1);
    expect(nextChangeIndex([2, 5, 9], 5, 1)).toBe(2);
    expect(nextChangeIndex([2, 5, 9], 9, 1)).toBe(0);
    expect(nextChangeIndex([2, 5, 9], 5, -1)).toBe(0);
    expect(nextChangeIndex([2, 5, 9], 2, -1)).toBe(2);
  });

  it('counts with digit grouping and the plural s', () => {
    expect(countText(1, 'file')).toBe('1 file');
    expect(countText(0, 'file')).toBe('0 files');
    expect(countText(20000, 'file')).toBe('20,000 files');
    expect(uncommittedId).toBe('uncommitted');
    expect(isUncommitted('uncommitted')).toBe(true);
    expect(isUncommitted('abc')).toBe(false);
  });
});

import { describe, expect, it } from 'vitest';
import type { GraphCommit } from '../api';
import { graphEditContext, historyBlockReason, rangeEditContext, type EditContext } from './blockReason';
import { commitActionDescriptor, commitActionDoneText, commitConfirmation, stashMenuEntries } from './commitActions';
import {
  buildPlan,
  defaultJoinedMessage,
  initialRows,
  moveRow,
  newMessage,
  rowProblem,
  setRowAction,
  setRowMessage,
  singleCommitRows,
  type PlanRow,
} from './planRows';
import type { HistoryCommit, HistoryRange } from './records';
import { rewriteDoneText, rewriteQuestion } from './rewriteTexts';

const sha = (c: string): string => c.repeat(40);
function hc(c: string, summary = c.toUpperCase(), parents: string[] = [sha('0')], pushed = false): HistoryCommit {
  return { sha: sha(c), short: c.repeat(7), summary, message: summary, author: 'A', email: 'a@x', time: 0, parents, pushed };
}
// Newest first: d, c, b, a; the range's base is 0.
const commits = [hc('d'), hc('c'), hc('b'), hc('a')];
const ctx: EditContext = { branch: 'main', operation: null, busy: null, onBranch: true, mergeAfter: null, parentMerge: false };

describe('historyBlockReason', () => {
  const cases: [string, Parameters<typeof historyBlockReason>[0], number, Partial<EditContext>, string | null][] = [
    ['busy first', 'undo', 0, { busy: 'x', operation: 'rebase' }, 'Another git action is running'],
    ['operation', 'drop', 1, { operation: 'am' }, 'Finish or abort the patch series first'],
    ['unknown operation', 'drop', 1, { operation: 'bisect' }, 'Finish or abort the bisect first'],
    ['detached', 'reword', 1, { branch: null }, 'You are not on a branch. Switch to a branch to edit its history.'],
    ['off branch', 'reword', 1, { onBranch: false }, "Only commits on main can be edited. Switch to the commit's branch first."],
    ['undo root', 'undo', 0, {}, 'This is the first commit: there is nothing to go back to.'],
    ['undo merge', 'undo', 2, {}, 'The last commit is a merge commit. Use Revert This Commit… to undo it.'],
    ['undo ok', 'undo', 1, { mergeAfter: 'abc' }, null],
    ['merge', 'reword', 2, {}, "A merge commit can't be edited here. Use Revert This Commit… to undo it."],
    ['merge after', 'drop', 1, { mergeAfter: 'abc1234' }, 'The merge commit abc1234 comes after this commit. Ombrix does not rewrite across a merge.'],
    ['squash root', 'squash', 0, {}, 'This is the first commit: it has no parent.'],
    ['drop root', 'drop', 0, {}, "The first commit can't be dropped."],
    ['reword root', 'reword', 0, {}, null],
    ['squash into merge', 'squash', 1, { parentMerge: true }, 'The parent is a merge commit: nothing can be squashed into it.'],
  ];
  it.each(cases)('%s', (_n, action, parents, over, reason) => {
    expect(historyBlockReason(action, { parents: new Array(parents).fill('p') }, { ...ctx, ...over })).toBe(reason);
  });

  it('reads the graph rows: ancestors, the merge after the commit, a merge parent', () => {
    const row = (s: string, parents: string[], refs: string[] = []): GraphCommit => ({
      sha: s, short: s.slice(0, 7), parents, author: '', email: '', time: 0, refs, summary: s, stash: false,
    });
    // m merges x (side) into c; h on top. a <- c <- m <- h, x off a.
    const rows = [row('h', ['m'], ['HEAD']), row('m', ['c', 'x']), row('x', ['a']), row('c', ['a']), row('a', []), row('o', ['a'])];
    expect(graphEditContext(rows, 'c', 'main', null, null)).toMatchObject({ onBranch: true, mergeAfter: 'm' });
    expect(graphEditContext(rows, 'h', 'main', null, null)).toMatchObject({ onBranch: true, mergeAfter: null, parentMerge: true });
    expect(graphEditContext(rows, 'o', 'main', null, null).onBranch).toBe(false);
    expect(graphEditContext(rows, 'gone', 'main', null, null).onBranch).toBe(false);
  });

  it('reads a loaded range: the last merge among all but the oldest', () => {
    const range: HistoryRange = {
      branch: 'main', tip: sha('d'), operation: null, onBranch: true, total: 3, base: null, pushedOn: null,
      commits: [hc('d'), hc('c', 'C', [sha('b'), sha('x')]), hc('b', 'B', [sha('1'), sha('2')])],
    };
    expect(rangeEditContext(range).mergeAfter).toBe('ccccccc');
  });
});

describe('the row model', () => {
  it('folds a squash across drops and joins the messages nearest first', () => {
    let rows: readonly PlanRow[] = initialRows(commits);
    rows = setRowAction(rows, 0, 'squash');
    rows = setRowAction(rows, 1, 'drop');
    rows = setRowAction(rows, 2, 'fixup');
    // d squashes and b fixes up into a, c is dropped.
    expect(defaultJoinedMessage(rows, 3)).toBe('A\n\nD');
    expect(newMessage(rows, 3)).toBe('A\n\nD');
    const plan = buildPlan(rows, commits, sha('0'));
    expect(plan?.base).toBe(sha('0'));
    expect(plan?.steps.map((s) => [s.sha[0], s.action, s.message])).toEqual([
      ['a', 'pick', 'A\n\nD'], ['b', 'fixup', null], ['c', 'drop', null], ['d', 'fixup', null],
    ]);
    expect(plan?.lines.map((l) => [l.what, l.detail])).toEqual([
      ['takes', null], ['fixup', 'aaaaaaa'], ['dropped', null], ['squashed', 'aaaaaaa'],
    ]);
  });

  it('a typed joined message goes when the squashes change', () => {
    let rows: readonly PlanRow[] = setRowAction(initialRows(commits), 0, 'squash');
    rows = setRowMessage(rows, 1, 'Joined');
    expect(newMessage(rows, 1)).toBe('Joined');
    rows = setRowAction(rows, 1, 'squash');
    rows = setRowAction(rows, 1, 'pick');
    expect(rows[1].joined).toBeNull();
  });

  it('refuses folds on the last row and moves out of range; shows the problems', () => {
    const rows = initialRows(commits);
    expect(setRowAction(rows, 3, 'squash')).toBe(rows);
    expect(moveRow(rows, 1, 1)).toBe(rows);
    expect(moveRow(rows, 1, 9)).toBe(rows);
    let r = setRowAction(setRowAction(rows, 3, 'drop'), 2, 'fixup');
    expect(rowProblem(r, 2)).toBe('Nothing below to fold into: choose Pick or move it up');
    r = setRowMessage(setRowAction(rows, 0, 'reword'), 0, '  ');
    expect(rowProblem(r, 0)).toBe('A commit needs a message');
  });

  it('a move sends picks from the row below the older moved one', () => {
    const rows = moveRow(initialRows(commits), 1, 2); // d, b, c, a
    const plan = buildPlan(rows, commits, sha('0'));
    expect(plan?.base).toBe(sha('a'));
    expect(plan?.steps.map((s) => [s.sha[0], s.action])).toEqual([['c', 'pick'], ['b', 'pick'], ['d', 'pick']]);
    expect(plan?.lines.map((l) => l.what)).toEqual(['moved', 'moved', 'kept']);
  });

  it('rewording back to the own text changes nothing', () => {
    const rows = setRowMessage(setRowAction(initialRows(commits), 2, 'reword'), 2, 'B\n');
    expect(buildPlan(rows, commits, sha('0'))).toBeNull();
  });

  it('single-commit rows: a squash gives the parent the typed text', () => {
    const rows = singleCommitRows([hc('c'), hc('b')], 'squash', 'Both');
    const plan = buildPlan(rows, [hc('c'), hc('b')], sha('a'));
    expect(plan?.steps).toEqual([{ sha: sha('b'), action: 'pick', message: 'Both' }, { sha: sha('c'), action: 'fixup', message: null }]);
    expect(buildPlan(singleCommitRows([hc('c')], 'drop'), [hc('c')], sha('b'))?.steps).toEqual([{ sha: sha('c'), action: 'drop', message: null }]);
  });
});

describe('rewriteQuestion', () => {
  const line = (c: HistoryCommit, what: 'kept' | 'dropped' | 'reworded' = 'kept') => ({ commit: c, what, detail: what === 'reworded' ? 'New' : null });
  it('words undo, drop and a plan', () => {
    expect(rewriteQuestion({ kind: 'undo', branch: 'main', tip: 'ddddddd', commit: hc('d'), parent: null, lines: [], below: null, pushedOn: null })).toEqual({
      title: 'Undo the last commit?',
      text: 'ddddddd "D" leaves main. Its changes stay staged and your files are not touched.',
      button: 'Undo Commit',
      danger: false,
    });
    const drop = rewriteQuestion({ kind: 'drop', branch: 'main', tip: 'ddddddd', commit: hc('d'), parent: null, lines: [line(hc('d'), 'dropped')], below: 'ccccccc', pushedOn: null });
    expect(drop.text).toBe('ddddddd "D" and its changes are removed from main. They are not kept anywhere in your files.\n\nNo other commit changes.\n\nmain is now at ddddddd: Reset main to Here on that commit puts it back.');
    expect(drop.danger).toBe(true);
    const many = Array.from({ length: 14 }, (_, i) => line(hc(String.fromCharCode(97 + i))));
    const plan = rewriteQuestion({ kind: 'plan', branch: 'main', tip: 't', commit: null, parent: null, lines: many, below: '0000000', pushedOn: null });
    expect(plan.title).toBe('Rewrite 14 commits on main?');
    expect(plan.button).toBe('Rewrite 14 Commits');
    expect(plan.text.split('\n')[12]).toBe('and 2 more');
    expect(plan.text).toContain('0000000 and earlier commits are not changed.');
    expect(plan.text).toContain('Abort there brings everything back.');
  });

  it('warns about pushed commits first', () => {
    const undo = rewriteQuestion({ kind: 'undo', branch: 'main', tip: 'd', commit: hc('d', 'D', [sha('c')], true), parent: null, lines: [], below: null, pushedOn: 'origin/main' });
    expect(undo.title).toBe('Rewrite commits that are already pushed?');
    expect(undo.button).toBe('Undo Pushed Commit');
    expect(undo.text.startsWith('This commit is already on origin/main:\n\nddddddd  D\n\nAnyone who has pulled it')).toBe(true);
    const lines = [line(hc('a', 'A', [], true)), line(hc('b', 'B', [], true)), line(hc('c'))];
    const plan = rewriteQuestion({ kind: 'plan', branch: 'main', tip: 't', commit: null, parent: null, lines, below: null, pushedOn: null });
    expect(plan.text.startsWith('2 of the 3 commits are already on a remote branch:')).toBe(true);
    expect(plan.text).toContain('pulled them');
    expect(plan.button).toBe('Rewrite Pushed Commits');
  });

  it('the done notice names the old tip in full', () => {
    expect(rewriteDoneText({ kind: 'plan', branch: 'main', oldTip: sha('d'), count: 1, summary: '', parentSummary: '', pushed: { upstream: 'origin/main', pushedOn: null } })).toBe(
      `Rewrote 1 commit on main. It was at ${sha('d')}. origin/main still has the old commits: use Force Push… in Source Control to replace them.`,
    );
  });
});

describe('commit actions', () => {
  it('words the hard reset by the changes it loses', () => {
    const row = { short: 'abc1234', summary: 'Fix' };
    const cases: [number, string][] = [
      [0, 'The commits after it leave the branch. This can\'t be undone from Ombrix.'],
      [1, 'leave the branch, and your 1 uncommitted change to tracked files is lost.'],
      [2, 'your 2 uncommitted changes to tracked files are lost.'],
    ];
    for (const [n, part] of cases) expect(commitConfirmation('reset-hard', row, null, n)?.text).toContain(part);
    expect(commitConfirmation('reset-hard', row, 'main', 0)?.text.startsWith('Moves "main" back to abc1234 "Fix"')).toBe(true);
    expect(commitConfirmation('revert', row, null, 0)?.text).toBe('Adds a new commit on the current commit (not on a branch) that undoes abc1234 "Fix". History is kept; nothing is deleted.');
    expect(commitConfirmation('tag', row, null, 0)).toBeNull();
  });

  it('descriptors, done texts and stash entries', () => {
    expect(commitActionDescriptor('branch-switch', sha('a'), null)).toEqual({ kind: 'switch', name: 'aaaaaaa' });
    expect(commitActionDescriptor('reset-hard', sha('a'), null)).toEqual({ kind: 'reset-hard' });
    expect(commitActionDoneText('reset-mixed', 'abc', null)).toBe('Reset to abc');
    expect(commitActionDoneText('branch-switch', 'abc', 'x')).toBe('On new branch x');
    expect(stashMenuEntries('Resolve the conflicts first', false).map((e) => e.disabled)).toEqual(['Resolve the conflicts first', 'Resolve the conflicts first', null, null]);
    expect(stashMenuEntries(null, true).map((e) => e.disabled)).toEqual(['Another git action is running', 'Another git action is running', 'Another git action is running', null]);
  });
});

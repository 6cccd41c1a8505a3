import { describe, expect, it } from 'vitest';
import { branchPickView, pickPlaceholder, type Matcher, type PickLists } from './pickRows';
import type { BranchEntry, PickMode, PickRequest, TagEntry } from './records';

// Letters of the query in order, as the palette matches.
const match: Matcher = (query, text) => {
  const positions: number[] = [];
  let at = 0;
  for (const ch of query.toLowerCase()) {
    const i = text.toLowerCase().indexOf(ch, at);
    if (i < 0) return null;
    positions.push(i);
    at = i + 1;
  }
  return positions;
};

const branch = (name: string, more: Partial<BranchEntry> = {}): BranchEntry => ({
  name,
  remote: false,
  current: false,
  upstream: null,
  sha: 'abc1234',
  time: 0,
  summary: '',
  ...more,
});
const tag = (name: string): TagEntry => ({ name, sha: 'abc1234', time: 0, summary: '' });

const BRANCHES = [
  branch('main', { current: true, upstream: 'origin/main' }),
  branch('topic', { upstream: 'origin/topic' }),
  branch('Docs'),
  branch('origin/main', { remote: true }),
  branch('origin/topic', { remote: true }),
  branch('fork/release', { remote: true }),
];
const lists = (more: Partial<PickLists> = {}): PickLists => ({
  branches: BRANCHES,
  tags: [tag('v2'), tag('v1')],
  remotes: ['origin', 'fork'],
  currentBranch: 'main',
  ...more,
});
const req = (command: string, more: Partial<PickRequest> = {}): PickRequest => ({ command, ...more });

const titles = (mode: PickMode, request: PickRequest | null, query = '', l = lists()) =>
  branchPickView(mode, request, l, query, match).rows.map((r) => (r.category ? `${r.category}: ${r.title}` : r.title));

describe('placeholders', () => {
  it.each([
    ['switch', null, 'main', 'Switch to a branch, or type a name to create one…'],
    ['merge', null, 'main', 'Merge which branch into main?'],
    ['merge', null, null, 'Merge which branch into the current commit?'],
    ['rebase', null, 'main', 'Rebase main onto which branch?'],
    ['rebase', null, null, 'Rebase the current branch onto which branch?'],
    ['compare', null, 'main', 'Compare with a branch…'],
    ['delete-branch', req('git.deleteBranch'), 'main', 'Delete which branch?'],
    ['local-branch', req('git.renameBranch'), 'main', 'Rename which branch?'],
    ['local-branch', req('git.setUpstream'), 'main', 'Set the upstream of which branch?'],
    ['local-branch', req('git.pushBranch'), 'main', 'Push which branch?'],
    ['remote-branch', req('git.deleteRemoteBranch'), 'main', 'Delete which branch on the remote?'],
    ['tag', req('git.pushTag', { remote: 'origin' }), 'main', 'Push which tag to origin?'],
    ['tag', req('git.pushTag'), 'main', 'Push which tag?'],
    ['tag', req('git.deleteTag'), 'main', 'Delete which tag?'],
    ['upstream', req('git.setUpstream', { target: 'topic' }), 'main', 'Which remote branch should "topic" track?'],
    ['new-name', req('git.renameBranch', { target: 'topic' }), 'main', 'New name for "topic"…'],
  ] as const)('%s for %j', (mode, request, current, expected) => {
    expect(pickPlaceholder(mode, request, current)).toBe(expected);
  });
});

describe('rows of the switching modes', () => {
  it('lists every branch in the list order with its category, and runs the mode command with the name', () => {
    expect(titles('switch', null)).toEqual(['current: main', 'topic', 'Docs', 'remote: origin/main', 'remote: origin/topic', 'remote: fork/release']);
    const rows = branchPickView('switch', null, lists(), '', match).rows;
    expect(rows.map((r) => [r.command, r.arg])[1]).toEqual(['git.checkoutTo', 'topic']);
    expect(rows.every((r) => r.branch !== undefined)).toBe(true);
  });

  it.each([
    ['merge', 'git.mergeRef'],
    ['rebase', 'git.rebaseOnto'],
  ] as const)('%s leaves the current branch out and has no row menus', (mode, command) => {
    const rows = branchPickView(mode, null, lists(), '', match).rows;
    expect(rows.map((r) => r.title)).not.toContain('main');
    expect(rows.every((r) => r.command === command && r.branch === undefined)).toBe(true);
  });

  it('compare lists all branches', () => {
    expect(branchPickView('compare', null, lists(), 'main', match).rows.map((r) => [r.title, r.command])).toEqual([
      ['main', 'git.compareBranchPick'],
      ['origin/main', 'git.compareBranchPick'],
    ]);
  });

  it('keeps the list order for a typed text, not the quality of the match', () => {
    expect(titles('compare', null, 'top')).toEqual(['topic', 'remote: origin/topic']);
    expect(titles('compare', null, 'i')).toEqual(['current: main', 'topic', 'remote: origin/main', 'remote: origin/topic']);
  });

  it.each([
    ['a new name', 'new thing', 'Create branch "new-thing" from here'],
    ['blanks at both ends and inside', '  fix   the\tbug ', 'Create branch "fix-the-bug" from here'],
    ['an existing name', 'topic', null],
    ['an existing name in other case', 'docs', 'Create branch "docs" from here'],
    ['blanks only', '   ', null],
  ])('switch with %s', (_case, typed, first) => {
    const rows = branchPickView('switch', null, lists(), typed, match).rows;
    const create = rows[0]?.command === 'git.createBranch' ? rows[0] : null;
    expect(create?.title ?? null).toBe(first);
    if (create) expect(create.arg).toBe(typed.trim().replace(/\s+/g, '-'));
  });

  it('is loading until the branches arrive, then says when nothing matches', () => {
    expect(branchPickView('switch', null, lists({ branches: null }), '', match)).toMatchObject({ rows: [], empty: 'Loading branches…' });
    expect(branchPickView('merge', null, lists(), 'zzz', match)).toMatchObject({ rows: [], empty: 'No matches' });
  });
});

describe('rows of the ref-pick modes', () => {
  const request = (command: string, more: Partial<PickRequest> = {}) => req(command, { root: '/r', ...more });

  it.each([
    ['delete-branch', 'git.deleteBranch', ['topic', 'Docs']],
    ['local-branch', 'git.pushBranch', ['current: main', 'topic', 'Docs']],
    ['remote-branch', 'git.deleteRemoteBranch', ['origin/main', 'origin/topic', 'fork/release']],
    ['tag', 'git.deleteTag', ['v2', 'v1']],
  ] as const)('%s lists its refs', (mode, command, expected) => {
    expect(titles(mode, request(command))).toEqual(expected);
    const first = branchPickView(mode, request(command), lists(), '', match).rows[0];
    expect([first.command, first.arg]).toEqual([command, { name: first.title, root: '/r' }]);
  });

  it('puts the current branch first in "local-branch"', () => {
    const l = lists({ branches: [branch('a'), branch('b', { current: true })] });
    expect(titles('local-branch', req('git.renameBranch'), '', l)).toEqual(['current: b', 'a']);
  });

  it('leaves the root out of the argument when the request has none', () => {
    expect(branchPickView('tag', req('git.pushTag'), lists(), '', match).rows[0].arg).toEqual({ name: 'v2' });
  });

  it.each([
    ['delete-branch', [branch('main', { current: true })], 'There is no other branch to delete'],
    ['local-branch', [], 'This repository has no branches yet'],
    ['remote-branch', [branch('main')], 'This repository has no remote branches'],
  ] as const)('%s with nothing to list says so', (mode, branches, empty) => {
    expect(branchPickView(mode, req('x'), lists({ branches }), '', match)).toMatchObject({ rows: [], empty });
  });

  it.each([
    ['branches loading', 'delete-branch', { branches: null }, 'Loading…'],
    ['tags loading', 'tag', { tags: null }, 'Loading…'],
    ['tags loaded, branches not', 'tag', { branches: null }, 'Loading…'],
    ['no tags', 'tag', { tags: [] }, 'This repository has no tags'],
  ] as const)('empty text with %s', (_case, mode, more, empty) => {
    expect(branchPickView(mode, req('git.deleteTag'), lists(more), '', match).empty).toBe(empty);
  });

  it('says "No matches" when the mode has rows but none matches', () => {
    expect(branchPickView('tag', req('git.deleteTag'), lists(), 'zzz', match)).toMatchObject({ rows: [], empty: 'No matches' });
  });
});

describe('"upstream" mode', () => {
  const up = (target: string, l = lists(), query = '') => branchPickView('upstream', req('git.setUpstream', { target }), l, query, match);

  it('lists the remote branches of the same name first, marks the one tracked, and offers to stop tracking', () => {
    const view = up('topic');
    expect(view.rows.map((r) => [r.category, r.title, r.arg])).toEqual([
      ['', 'Stop tracking "origin/topic"', { name: 'topic', upstream: null }],
      ['tracking', 'origin/topic', { name: 'topic', upstream: 'origin/topic' }],
      ['', 'origin/main', { name: 'topic', upstream: 'origin/main' }],
      ['', 'fork/release', { name: 'topic', upstream: 'fork/release' }],
    ]);
    expect(view.rows[0].fixed).toBe(false);
    expect(view.note).toBeNull();
  });

  it('has no stop row for a branch without an upstream, and filters by the typed text', () => {
    expect(up('Docs', lists(), 'rel').rows.map((r) => r.title)).toEqual(['fork/release']);
    expect(up('Docs', lists(), 'zzz')).toMatchObject({ rows: [], empty: 'No matches' });
  });

  it.each([
    ['with an upstream', 'main', ['Push "main" to origin and track it', 'Stop tracking "origin/main"']],
    ['without one', 'Docs', ['Push "Docs" to origin and track it']],
  ])('without remote branches, %s: the fixed rows whatever is typed', (_case, target, expected) => {
    const local = BRANCHES.filter((b) => !b.remote);
    const view = up(target, lists({ branches: local }), 'zzz');
    expect(view.rows.map((r) => r.title)).toEqual(expected);
    expect(view.rows.every((r) => r.fixed)).toBe(true);
    expect([view.rows[0].command, view.rows[0].arg]).toEqual(['git.pushBranch', { name: target }]);
    expect(view.note).toBe('No remote branches yet');
  });

  it('without remote branches nor remotes nor upstream: nothing, and the empty text', () => {
    const local = [branch('main', { current: true })];
    expect(up('main', lists({ branches: local, remotes: [] }))).toEqual({ rows: [], empty: 'No remote branches yet', note: 'No remote branches yet' });
  });
});

describe('"new-name" mode', () => {
  const rename = (typed: string) => branchPickView('new-name', req('git.renameBranch', { target: 'topic', root: '/r' }), lists(), typed, match);

  it.each([
    ['empty', '', 'Type a new name for "topic"'],
    ['the same name', ' topic ', 'Type a new name for "topic"'],
    ["another branch's name in other case", 'DOCS', 'A branch named "Docs" already exists.'],
    ['a remote branch name is no clash', 'origin/main', null],
  ])('%s', (_case, typed, empty) => {
    const view = rename(typed);
    if (empty === null) expect(view.rows).toHaveLength(1);
    else expect(view).toMatchObject({ rows: [], empty });
  });

  it('proposes the typed name with hyphens for blanks, a change of case included', () => {
    expect(rename('my  new name').rows.map((r) => [r.title, r.arg, r.fixed])).toEqual([
      ['Rename "topic" to "my-new-name"', { name: 'topic', to: 'my-new-name', root: '/r' }, true],
    ]);
    expect(rename('Topic').rows[0].title).toBe('Rename "topic" to "Topic"');
  });
});

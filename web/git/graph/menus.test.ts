import { describe, expect, it } from 'vitest';
import { MENU_SEPARATOR, type MenuItem } from '../../app/ui/PopupMenu';
import type { GraphCommit } from '../api';
import { repoStatus } from '../testRecords';
import { commitMenuItems, graphRefMenu, type CommitMenuContext } from './menus';
import { namingReady } from './NamingStrip';
import { parseRefDecorations } from './refs';

function commit(sha: string, extra: Partial<GraphCommit> = {}): GraphCommit {
  return { sha, short: sha.slice(0, 7), parents: ['p'], author: 'Ann', email: 'ann@example.com', time: 1, refs: [], summary: 'Fix it', stash: false, ...extra };
}

function context(more: Partial<CommitMenuContext> = {}): CommitMenuContext {
  return {
    root: '/r',
    repo: repoStatus('/r', { branch: 'main' }),
    busy: null,
    candidate: null,
    compare: () => {},
    name: () => {},
    ...more,
  };
}

const labels = (items: MenuItem[]) => items.map((i) => (i === MENU_SEPARATOR ? '—' : i.label));

describe('commit menu', () => {
  it('offers switching to the other local and remote branches only', () => {
    const row = commit('a'.repeat(40), { refs: ['HEAD -> refs/heads/main', 'refs/heads/topic', 'refs/remotes/origin/main'] });
    const shown = labels(commitMenuItems(row, context(), {}));
    expect(shown.filter((l) => l.startsWith('Switch to'))).toEqual(['Switch to topic', 'Switch to origin/main']);
    expect(shown.slice(0, 3)).toEqual(['Copy Commit Id', 'Copy Message', '—']);
  });

  it.each([
    ['with a candidate', commit('b'.repeat(40)), ['Compare with bbbbbbb', 'Compare with Working Tree', 'Compare with Branch…']],
    ['without one', null, ['Compare with Working Tree', 'Compare with Branch…']],
  ])('lists the comparisons %s', (_name, candidate, expected) => {
    const shown = labels(commitMenuItems(commit('a'.repeat(40)), context({ candidate }), {}));
    expect(shown.filter((l) => l.startsWith('Compare'))).toEqual(expected);
  });

  it('compares the candidate as first side and the row as second', () => {
    const pairs: [string, string][] = [];
    const row = commit('a'.repeat(40));
    const items = commitMenuItems(row, context({ candidate: commit('b'.repeat(40)), compare: (f, s) => pairs.push([f, s]) }), {});
    for (const item of items) if (item !== MENU_SEPARATOR && item.label.startsWith('Compare with ') && !item.label.endsWith('…')) item.run();
    expect(pairs).toEqual([
      ['b'.repeat(40), row.sha],
      [row.sha, 'worktree'],
    ]);
  });

  it('disables switching while git is busy', () => {
    const row = commit('a'.repeat(40), { refs: ['refs/heads/topic'] });
    const entry = commitMenuItems(row, context({ busy: 'Fetching…' }), {}).find((i) => i !== MENU_SEPARATOR && i.label === 'Switch to topic');
    expect(entry).toMatchObject({ disabled: true, title: 'Another git action is running' });
  });

  it('puts the sections other flows hand in at their places, each behind its separator', () => {
    const entry = (label: string): MenuItem[] => [{ label, run: () => {} }];
    const shown = labels(
      commitMenuItems(commit('a'.repeat(40)), context(), {
        checkout: () => entry('CHECKOUT'),
        apply: () => entry('APPLY'),
        reset: () => entry('RESET'),
        history: () => entry('HISTORY'),
      }),
    );
    const at = (l: string) => shown.indexOf(l);
    expect(at('CHECKOUT')).toBe(at('Create Tag Here…') + 1);
    expect(shown[at('APPLY') - 1]).toBe('—');
    expect(at('APPLY')).toBeLessThan(at('Merge aaaaaaa into main…'));
    expect(shown.slice(at('RESET') - 1, at('RESET') + 1)).toEqual(['—', 'RESET']);
    expect(shown.slice(-2)).toEqual(['—', 'HISTORY']);
  });

  it('leaves out empty sections without doubled separators', () => {
    const shown = labels(commitMenuItems(commit('a'.repeat(40)), context(), {}));
    expect(shown.some((l, i) => l === '—' && shown[i + 1] === '—')).toBe(false);
    expect(shown[shown.length - 1]).not.toBe('—');
  });
});

describe('ref menu of a chip', () => {
  it.each([
    ['HEAD', null],
    ['refs/stash', null],
    ['refs/heads/topic', 'topic'],
    ['refs/tags/v1', 'v1'],
  ])('%s', (ref, name) => {
    const [label] = parseRefDecorations([ref]);
    const menu = graphRefMenu(label, { repo: repoStatus('/r', { branch: 'main' }), busy: null, remotes: [], upstreams: {}, defaults: {} });
    expect(menu?.name ?? null).toBe(name);
  });
});

describe('naming strip', () => {
  it.each([
    ['tag', undefined, '   ', false],
    ['tag', undefined, ' v1 ', true],
    ['branch', undefined, 'topic', true],
    ['rename', 'topic', 'topic', false],
    ['rename', 'topic', ' topic ', false],
    ['rename', 'topic', 'topic2', true],
  ] as const)('%s from %s with "%s" may submit: %s', (action, branch, text, ready) => {
    expect(namingReady({ action, branch }, text)).toBe(ready);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { repoStatus } from '../testRecords';
import { refMenu, setMergeMenuEntries, type RefLabel, type RefMenuContext } from './refMenu';

const repo = repoStatus('/r', { remotes: [{ name: 'origin', url: 'https://ann:pw@example.org/acme/x.git' }] });
const context = (more: Partial<RefMenuContext> = {}): RefMenuContext => ({
  repo,
  busy: null,
  remotes: ['origin'],
  upstreams: { main: 'origin/main' },
  defaults: { origin: 'main' },
  ...more,
});
const label = (kind: string, name: string): RefLabel => ({
  kind,
  name,
  full: kind === 'tag' ? `refs/tags/${name}` : kind === 'remote' ? `refs/remotes/${name}` : `refs/heads/${name}`,
});

// id, label, group mark, danger mark, and the disabled reason when there is one.
const lines = (l: RefLabel, c = context()) =>
  refMenu(l, c)!.entries.map((e) => `${e.group ? '| ' : ''}${e.id}: ${e.label}${e.danger ? ' !' : ''}${e.disabled ? ` [${e.disabled}]` : ''}`);

afterEach(() => setMergeMenuEntries(null));

describe('refMenu', () => {
  it.each([
    ['a detached HEAD', label('head', 'HEAD')],
    ['a kind without actions', label('stash', 'stash@{0}')],
  ])('has no menu for %s', (_case, l) => {
    expect(refMenu(l, context())).toBeNull();
  });

  it.each([
    [label('branch', 'topic'), 'Branch topic', 'branch', false],
    [label('head', 'main'), 'Branch main', 'branch', true],
    [label('remote', 'origin/topic'), 'Remote branch origin/topic', 'remote', false],
    [label('tag', 'v1'), 'Tag v1', 'tag', false],
  ])('heads %j', (l, heading, kind, current) => {
    expect(refMenu(l, context())).toMatchObject({ heading, kind, current, name: l.name, full: l.full });
  });

  it('offers a local branch its actions, pushing where it is tracked', () => {
    expect(lines(label('branch', 'main'), context({ repo: { ...repo, branch: 'topic' } }))).toEqual([
      'switch: Switch to main',
      '| rename: Rename Branch…',
      'upstream: Set Upstream…',
      'push: Push main to origin/main',
      'delete: Delete Branch… !',
      '| copy: Copy Branch Name',
    ]);
    const push = refMenu(label('branch', 'main'), context())!.entries.find((e) => e.id === 'push')!;
    expect(push.title).toBe('Push its commits without switching to it (never forced)');
  });

  it('publishes an untracked branch on the default remote', () => {
    const push = refMenu(label('branch', 'topic'), context())!.entries.find((e) => e.id === 'push')!;
    expect([push.label, push.title, push.disabled]).toEqual(['Push topic to origin', 'Publish it on origin and track it there', null]);
  });

  it('without a remote still offers the push, which explains itself', () => {
    const push = refMenu(label('branch', 'topic'), context({ remotes: [] }))!.entries.find((e) => e.id === 'push')!;
    expect([push.label, push.title, push.disabled]).toEqual(['Push topic…', 'This repository has no remote yet: add one first', null]);
  });

  it('the current branch has no switch and cannot be deleted', () => {
    expect(lines(label('head', 'main'))).toEqual([
      '| rename: Rename Branch…',
      'upstream: Set Upstream…',
      'push: Push main to origin/main',
      'delete: Delete Branch… ! [You are on this branch. Switch to another branch first.]',
      '| copy: Copy Branch Name',
    ]);
  });

  it.each([
    ['another branch', 'origin/topic', ['switch: Switch to origin/topic', '| delete-remote: Delete topic from origin… !', '| copy: Copy Branch Name']],
    ["the remote's default branch", 'origin/main', ['switch: Switch to origin/main', "| delete-remote: Delete main from origin… ! [main is origin's default branch.]", '| copy: Copy Branch Name']],
    ['a remote that is not listed', 'gone/topic', ['switch: Switch to gone/topic', '| delete-remote: Delete from the Remote… !', '| copy: Copy Branch Name']],
  ])('a remote-tracking branch: %s', (_case, name, expected) => {
    expect(lines(label('remote', name))).toEqual(expected);
    expect(refMenu(label('remote', name), context())!.entries[0].title).toBe('Check out a local branch that tracks it');
  });

  it.each([
    ['with a remote', ['origin'], ['| push-tag: Push v1 to origin', 'delete-tag: Delete Tag… !', '| copy: Copy Tag Name'], 'Push this one tag (never forced)'],
    ['without one', [], ['| push-tag: Push v1…', 'delete-tag: Delete Tag… !', '| copy: Copy Tag Name'], 'This repository has no remote yet: add one first'],
  ])('a tag %s', (_case, remotes, expected, hint) => {
    expect(lines(label('tag', 'v1'), context({ remotes }))).toEqual(expected);
    expect(refMenu(label('tag', 'v1'), context({ remotes }))!.entries[0].title).toBe(hint);
  });

  it.each([
    ['while the status is read', { repo: null }, "Reading this repository's status…"],
    ['while git is busy', { busy: 'Pushing main…' }, 'Another git action is running'],
  ])('disables every entry but copy %s', (_case, more, reason) => {
    const entries = refMenu(label('branch', 'topic'), context(more))!.entries;
    expect(entries.filter((e) => e.id !== 'copy').every((e) => e.disabled === reason)).toBe(true);
    expect(entries.find((e) => e.id === 'copy')!.disabled).toBeNull();
  });

  describe('with the merge flows’ entries', () => {
    const merging = () =>
      setMergeMenuEntries((target, _status, busy) => [
        { kind: 'merge', label: `Merge ${target.label} into main`, disabled: busy ? 'busy merge' : null, hint: 'merge hint' },
        { kind: 'rebase', label: `Rebase main onto ${target.label}`, disabled: null, hint: `rebase ${target.ref} ${target.named}` },
      ]);

    it('places merge and rebase after switch, with their own reasons and hints', () => {
      merging();
      expect(lines(label('branch', 'topic'), context({ busy: 'x' }))).toEqual([
        'switch: Switch to topic [Another git action is running]',
        '| merge: Merge topic into main [busy merge]',
        'rebase: Rebase main onto topic',
        '| rename: Rename Branch… [Another git action is running]',
        'upstream: Set Upstream… [Another git action is running]',
        'push: Push topic to origin [Another git action is running]',
        'delete: Delete Branch… ! [Another git action is running]',
        '| copy: Copy Branch Name',
      ]);
      const rebase = refMenu(label('branch', 'topic'), context())!.entries.find((e) => e.id === 'rebase')!;
      expect(rebase.title).toBe('rebase refs/heads/topic true');
    });

    it('gives a tag merge and rebase without a separator above the first, and the current branch none', () => {
      merging();
      expect(lines(label('tag', 'v1')).slice(0, 3)).toEqual(['merge: Merge v1 into main', 'rebase: Rebase main onto v1', '| push-tag: Push v1 to origin']);
      expect(lines(label('head', 'main'))[0]).toBe('| rename: Rename Branch…');
    });

    it('without a list of remotes offers only merge and rebase', () => {
      merging();
      expect(lines(label('branch', 'topic'), context({ remotes: undefined }))).toEqual(['merge: Merge topic into main', 'rebase: Rebase main onto topic']);
    });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  handlers: new Map<string, (args: Record<string, unknown>) => unknown>(),
  calls: [] as Array<[string, Record<string, unknown>]>,
}));

vi.mock('../../core/shell', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  invoke: (cmd: string, args: Record<string, unknown> = {}) => {
    backend.calls.push([cmd, args]);
    const handler = backend.handlers.get(cmd);
    try {
      return Promise.resolve(handler ? handler(args) : null);
    } catch (e) {
      return Promise.reject(e);
    }
  },
  listen: () => Promise.resolve(() => undefined),
}));

import { appStore } from '../../core/store';
import type { StashEntry } from '../api';
import type { RepoStatus } from '../status';
import { key, resetGitForTests } from '../store';
import { repoStatus, statusFile } from '../testRecords';
import { resetStashesForTests, stashAction, stashAfterRefresh, stashChanges, stashLatest } from './stash';

const ROOT = '/w/repo';
let status: RepoStatus;
let stashes: StashEntry[];

const entry = (sha: string, subject: string): StashEntry => ({
  sha,
  short: sha.slice(0, 7),
  base: 'b'.repeat(40),
  author: 'A',
  email: 'a@x',
  time: Math.floor(Date.now() / 1000) - 120,
  subject,
  untracked: false,
});

const toasts = () => appStore.getState().toasts?.map((t: { message: string }) => t.message) ?? [];
const calls = (cmd: string) => backend.calls.filter(([c]) => c === cmd).map(([, a]) => a);
const dialog = () => appStore.getState().dialog;

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

/** Answers the dialog shown with the action of this label. */
async function answer(label: string): Promise<void> {
  await vi.waitFor(() => expect(dialog()).not.toBeNull());
  dialog()!.actions.find((a) => a.label === label)!.run();
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  resetGitForTests();
  resetStashesForTests();
  backend.calls.length = 0;
  backend.handlers.clear();
  status = repoStatus(ROOT, { files: [statusFile(`${ROOT}/a.txt`, '.', 'M')] });
  stashes = [entry('1'.repeat(40), 'On main: first')];
  backend.handlers.set('git_status', () => status);
  backend.handlers.set('git_stash_list', () => stashes);
  backend.handlers.set('git_stash_files', () => [{ path: `${ROOT}/a.txt`, rel: 'a.txt', status: 'M' }]);
  appStore.setState((s) => ({ docs: [], toasts: [], dialog: null, git: { ...s.git, repos: { [key(ROOT)]: status }, current: key(ROOT) } }));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('stashing', () => {
  it.each([
    ['only untracked, box off', [statusFile(`${ROOT}/n.txt`, '?', '?', { untracked: true })], false, 'Only untracked files have changed: tick the box to stash them.', 0],
    ['only untracked, box on', [statusFile(`${ROOT}/n.txt`, '?', '?', { untracked: true })], true, 'Stashed 1 file: wip', 1],
    ['nothing changed', [], false, 'There are no uncommitted changes to stash.', 0],
    ['a tracked change', [statusFile(`${ROOT}/a.txt`, '.', 'M')], false, 'Stashed 1 file: wip', 1],
  ])('%s', async (_, files, untracked, text, pushes) => {
    status = { ...status, files };
    backend.handlers.set('git_stash_push', () => 'x');
    const made = await stashChanges(ROOT, 'wip', untracked);
    await settle();
    expect(made).toBe(pushes > 0);
    expect(calls('git_stash_push')).toHaveLength(pushes);
    expect(toasts()).toContain(text);
  });

  it('refuses while another git action runs, asking nothing of git', async () => {
    appStore.setState((s) => ({ git: { ...s.git, busy: 'Pulling…' } }));
    expect(await stashChanges(ROOT, '', true)).toBe(false);
    expect(backend.calls).toEqual([]);
  });
});

describe('applying, popping and dropping', () => {
  it('follows a pop that conflicts, then asks once whether to drop the stash', async () => {
    const sha = stashes[0].sha;
    backend.handlers.set('git_stash_op', () => {
      status = { ...status, files: [statusFile(`${ROOT}/a.txt`, 'U', 'U', { conflicted: true })] };
      return 'conflicts';
    });
    const done = await stashAction(ROOT, stashes[0], 'pop');
    expect(done).toBe(true);
    expect(appStore.getState().git.stashPending).toEqual({ root: ROOT, sha, title: 'first', pop: true });
    expect(toasts().some((t) => /^Stash first conflicts with your files in 1 file\./.test(t))).toBe(true);
    expect(appStore.getState().sidebarPanel).toBe('git');

    // Still conflicted: nothing is asked.
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    expect(dialog()).toBeNull();

    // Resolved: two refreshes in a row ask one question.
    status = { ...status, files: [statusFile(`${ROOT}/a.txt`, 'M', '.')] };
    stashAfterRefresh({ [key(ROOT)]: status });
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    expect(dialog()?.title).toBe('Conflicts resolved: drop the stash?');
    backend.handlers.set('git_stash_op', () => 'dropped');
    await answer('Drop Stash');
    expect(calls('git_stash_op').at(-1)).toEqual({ root: ROOT, sha, op: 'drop' });
    expect(appStore.getState().git.stashPending).toBeNull();
    expect(dialog()).toBeNull();
  });

  it('follows an apply that conflicts without asking to drop at the end', async () => {
    backend.handlers.set('git_stash_op', () => {
      status = { ...status, files: [statusFile(`${ROOT}/a.txt`, 'U', 'U', { conflicted: true })] };
      return 'conflicts';
    });
    await stashAction(ROOT, stashes[0], 'apply');
    expect(appStore.getState().git.stashPending?.pop).toBe(false);
    status = { ...status, files: [] };
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    expect(appStore.getState().git.stashPending).toBeNull();
    expect(dialog()).toBeNull();
  });

  it.each([
    ['Cancel', 0, false],
    ['Drop Stash', 1, true],
  ])('drops only after the question (%s)', async (label, drops, result) => {
    backend.handlers.set('git_stash_op', () => 'dropped');
    const pending = stashAction(ROOT, stashes[0], 'drop');
    await settle();
    expect(dialog()?.message).toMatch(/^"first" \(1 file, made on main 2 minutes ago\) will be deleted\./);
    await answer(label);
    expect(await pending).toBe(result);
    expect(calls('git_stash_op')).toHaveLength(drops);
  });

  it('says so when there are no stashes', async () => {
    stashes = [];
    await stashLatest('drop');
    expect(toasts()).toContain('There are no stashes.');
    expect(calls('git_stash_op')).toHaveLength(0);
  });

  it('shows a stash dropped elsewhere as gone, and reloads the list', async () => {
    backend.handlers.set('git_stash_op', () => {
      throw new Error('error: stash@{0} no longer exists');
    });
    expect(await stashAction(ROOT, stashes[0], 'apply')).toBe(false);
    expect(toasts()).toContain('That stash no longer exists.');
    expect(calls('git_stash_list').length).toBeGreaterThan(0);
    expect(appStore.getState().git.busy).toBeNull();
  });

  it('loads a list that failed again at the next refresh, though the signature did not change', async () => {
    backend.handlers.set('git_stash_list', () => {
      throw new Error('busy');
    });
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    expect(calls('git_stash_list')).toHaveLength(2);
    backend.handlers.set('git_stash_list', () => stashes);
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    stashAfterRefresh({ [key(ROOT)]: status });
    await settle();
    expect(calls('git_stash_list')).toHaveLength(3);
  });
});

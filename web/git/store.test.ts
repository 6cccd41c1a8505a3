import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const backend = vi.hoisted(() => ({
  handlers: new Map<string, (args: Record<string, unknown>) => unknown>(),
  calls: [] as Array<[string, Record<string, unknown>]>,
}));

vi.mock('../core/shell', async (importOriginal) => ({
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

import { appStore } from '../core/store';
import { type DocumentRecord } from '../files';
import type { RepoStatus, StatusFile } from './status';
import { repoStatus, statusFile } from './testRecords';
import {
  conflictSidesNote,
  currentRepo,
  fileStatus,
  installGit,
  refreshGit,
  repoOf,
  rescanGit,
  resetGitForTests,
  run,
} from './store';

const repo = (root: string, files: StatusFile[] = []): RepoStatus => repoStatus(root, { files });
const changed = (path: string, more: Partial<StatusFile> = {}): StatusFile => statusFile(path, '.', 'M', more);

const doc = (id: string, path: string, dirty = false): DocumentRecord =>
  ({ id, kind: 'text', path, name: path, dirty, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'text', readonly: false, modifiedMs: 0 }) as DocumentRecord;

// The repositories on the fake disk: root -> status.
let disk: Record<string, RepoStatus>;

function rootFor(path: string): string | null {
  let best: string | null = null;
  for (const root of Object.keys(disk)) {
    if ((path === root || path.startsWith(root + '/')) && (best === null || root.length > best.length)) best = root;
  }
  return best;
}

const statusCalls = () => backend.calls.filter(([c]) => c === 'git_status').map(([, a]) => a.path);

async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  resetGitForTests();
  backend.calls.length = 0;
  disk = {};
  backend.handlers.clear();
  backend.handlers.set('git_available', () => 'git version 2.39.5');
  backend.handlers.set('git_find_root', (a) => rootFor(a.path as string));
  backend.handlers.set('git_status', (a) => {
    const root = rootFor(a.path as string);
    return root ? disk[root] : null;
  });
  appStore.setState((s) => ({ trustedFolders: ['/w'], settings: { ...s.settings, trustAllFolders: false } }));
  appStore.setState({ folder: null, extraFolders: [], docs: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('following repositories', () => {
  it('asks a folder that is no repository once, until a rescan', async () => {
    appStore.setState({ folder: '/w/plain' });
    refreshGit(0);
    await settle();
    refreshGit(0);
    await settle();
    expect(statusCalls()).toEqual(['/w/plain']);
    rescanGit();
    await settle();
    expect(statusCalls()).toEqual(['/w/plain', '/w/plain']);
  });

  it('adds a second repository of an open file without changing the current one', async () => {
    disk['/w/a'] = repo('/w/a');
    disk['/w/b'] = repo('/w/b', [changed('/w/b/src/x.txt')]);
    appStore.setState({ folder: '/w/a' });
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.current).toBe('/w/a');
    appStore.setState({ docs: [doc('d1', '/w/b/src/x.txt')] });
    refreshGit(0);
    await settle();
    expect(Object.keys(appStore.getState().git.repos).sort()).toEqual(['/w/a', '/w/b']);
    expect(appStore.getState().git.current).toBe('/w/a');
    expect(repoOf('/w/b/src/x.txt')?.root).toBe('/w/b');
    expect(fileStatus('/w/b/src/x.txt')?.worktree).toBe('M');
    expect(fileStatus('')).toBeNull();
  });

  it('starts no status for a repository outside the trusted folders', async () => {
    disk['/elsewhere/r'] = repo('/elsewhere/r');
    appStore.setState({ docs: [doc('d1', '/elsewhere/r/a.txt')] });
    refreshGit(0);
    await settle();
    expect(statusCalls()).toEqual([]);
    expect(appStore.getState().git.restricted).toEqual([{ path: '/elsewhere/r', root: '/elsewhere/r' }]);
    expect(appStore.getState().git.repos).toEqual({});
  });

  it('drops a repository when its last document closes', async () => {
    disk['/w/a'] = repo('/w/a');
    disk['/w/b'] = repo('/w/b');
    appStore.setState({ folder: '/w/a', docs: [doc('d1', '/w/b/x.txt')] });
    refreshGit(0);
    await settle();
    expect(Object.keys(appStore.getState().git.repos).sort()).toEqual(['/w/a', '/w/b']);
    appStore.setState({ docs: [] });
    refreshGit(0);
    await settle();
    expect(Object.keys(appStore.getState().git.repos)).toEqual(['/w/a']);
  });

  it('keeps the last status of a followed repository when a read fails, and lists new failures', async () => {
    disk['/w/a'] = repo('/w/a', [changed('/w/a/f')]);
    appStore.setState({ folder: '/w/a', extraFolders: ['/w/broken'] });
    disk['/w/broken'] = repo('/w/broken');
    backend.handlers.set('git_status', (a) => {
      if (a.path === '/w/broken') throw 'fatal: index file corrupt';
      return disk[rootFor(a.path as string)!];
    });
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.statusErrors).toEqual([{ path: '/w/broken', error: 'fatal: index file corrupt' }]);
    backend.handlers.set('git_status', () => {
      throw 'fatal: locked';
    });
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.repos['/w/a'].files).toHaveLength(1);
  });

  it('summarises folders by their heaviest change up to the root', async () => {
    disk['/w/a'] = repo('/w/a', [changed('/w/a/src/lib/m.txt'), changed('/w/a/src/lib/c.txt', { conflicted: true, index: 'U', worktree: 'U' }), changed('/w/a/doc/n.txt', { untracked: true, index: '?', worktree: '?' })]);
    appStore.setState({ folder: '/w/a' });
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.dirs).toEqual({
      '/w/a/src/lib': 'conflict',
      '/w/a/src': 'conflict',
      '/w/a': 'conflict',
      '/w/a/doc': 'untracked',
    });
  });

  it('keeps the records a refresh finds unchanged, so the views draw only what changed', async () => {
    disk['/w/a'] = repo('/w/a', [changed('/w/a/src/m.txt'), changed('/w/a/doc/n.txt')]);
    // As the back end answers: equal records, new objects every time.
    backend.handlers.set('git_status', (a) => JSON.parse(JSON.stringify(disk[rootFor(a.path as string)!])));
    appStore.setState({ folder: '/w/a' });
    refreshGit(0);
    await settle();
    const first = appStore.getState().git;
    let notified = 0;
    const off = appStore.subscribe((s, old) => void (s.git !== old.git && (notified += 1)));
    refreshGit(0);
    await settle();
    expect(notified).toBe(0);
    expect(appStore.getState().git).toBe(first);

    disk['/w/a'] = repo('/w/a', [changed('/w/a/src/m.txt', { worktree: 'D' }), changed('/w/a/doc/n.txt')]);
    refreshGit(0);
    await settle();
    off();
    const now = appStore.getState().git;
    expect(now.repos['/w/a'].files[0].worktree).toBe('D');
    expect(now.repos['/w/a'].files[1]).toBe(first.repos['/w/a'].files[1]);
    expect(now.files['/w/a/doc/n.txt']).toBe(first.files['/w/a/doc/n.txt']);
    expect(now.dirs).toEqual({ '/w/a/src': 'deleted', '/w/a/doc': 'modified', '/w/a': 'modified' });
  });

  it('has no current repository while a folder is open and none is chosen', async () => {
    disk['/w/b'] = repo('/w/b');
    appStore.setState({ folder: '/w/plain', docs: [doc('d1', '/w/b/x')] });
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.current).toBeNull();
    expect(currentRepo()).toBeNull();
    appStore.setState({ folder: null });
    expect(currentRepo()?.root).toBe('/w/b');
  });

  it('stops when git is missing and asks again after a rescan', async () => {
    backend.handlers.set('git_available', () => null);
    appStore.setState({ folder: '/w/a' });
    disk['/w/a'] = repo('/w/a');
    refreshGit(0);
    await settle();
    expect(appStore.getState().git.available).toBe(false);
    expect(statusCalls()).toEqual([]);
    backend.handlers.set('git_available', () => 'git version 2.39.5');
    rescanGit();
    await settle();
    expect(appStore.getState().git.available).toBe(true);
    expect(statusCalls()).toEqual(['/w/a']);
  });
});

describe('refresh scheduling', () => {
  it('collapses a burst into one refresh after the last trigger', async () => {
    disk['/w/a'] = repo('/w/a');
    appStore.setState({ folder: '/w/a' });
    for (let i = 0; i < 5; i += 1) {
      refreshGit(400);
      await settle(100);
    }
    expect(statusCalls()).toEqual([]);
    await settle(400);
    expect(statusCalls()).toEqual(['/w/a']);
  });

  it('runs exactly one more refresh for triggers during a running one', async () => {
    disk['/w/a'] = repo('/w/a');
    appStore.setState({ folder: '/w/a' });
    let release: (() => void) | null = null;
    backend.handlers.set('git_status', () => new Promise((resolve) => (release = () => resolve(disk['/w/a']))));
    refreshGit(0);
    await settle();
    expect(statusCalls()).toHaveLength(1);
    refreshGit(0);
    refreshGit(0);
    await settle(10);
    expect(statusCalls()).toHaveLength(1);
    backend.handlers.set('git_status', () => disk['/w/a']);
    release!();
    await settle();
    await settle();
    expect(statusCalls()).toHaveLength(2);
    await settle(1000);
    expect(statusCalls()).toHaveLength(2);
  });

  it('refreshes 250 ms after a save once installed', async () => {
    disk['/w/a'] = repo('/w/a');
    appStore.setState({ folder: '/w/a', docs: [doc('d1', '/w/a/x.txt', true)] });
    const dispose = installGit();
    await settle();
    const before = statusCalls().length;
    appStore.setState({ docs: [doc('d1', '/w/a/x.txt', false)] });
    await settle(200);
    expect(statusCalls()).toHaveLength(before);
    await settle(60);
    expect(statusCalls()).toHaveLength(before + 1);
    dispose();
  });
});

describe('the busy wrapper', () => {
  it('shows the label while running, toasts the cleaned error and refreshes', async () => {
    disk['/w/a'] = repo('/w/a');
    appStore.setState({ folder: '/w/a', toasts: [] });
    let seen: string | null = null;
    const result = await run('Staging…', async () => {
      seen = appStore.getState().git.busy;
      throw 'hint: try again\nfatal: nope';
    });
    expect(seen).toBe('Staging…');
    expect(result).toBeUndefined();
    expect(appStore.getState().git.busy).toBeNull();
    expect(appStore.getState().toasts.at(-1)).toMatchObject({ kind: 'error', message: 'fatal: nope' });
    await settle();
    expect(statusCalls()).toEqual(['/w/a']);
    expect(await run('Committing…', () => 42)).toBe(42);
  });
});

describe('conflict sides note', () => {
  it('names the sides of the operation, or of a stash that came back with conflicts', () => {
    const conflict = changed('/w/a/f', { conflicted: true, index: 'U', worktree: 'U' });
    expect(conflictSidesNote({ ...repo('/w/a', [conflict]), operation: 'rebase' })).toBe(
      'Rebasing: Current is the branch you are rebasing onto, Incoming is your own commit.',
    );
    expect(conflictSidesNote({ ...repo('/w/a', [conflict]), operation: 'merge' })).toBe('');
    expect(conflictSidesNote(repo('/w/a', [conflict]))).toBe(
      'Stash: Current is your files as they are now, Incoming is the stash.',
    );
    expect(conflictSidesNote(repo('/w/a', [changed('/w/a/f')]))).toBe('');
    expect(conflictSidesNote(null)).toBe('');
  });
});

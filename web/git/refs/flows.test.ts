import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// What reached the back end: the flows must send nothing while another git action runs.
const backend = vi.hoisted(() => ({ calls: [] as string[] }));
vi.mock('../../core/shell', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  invoke: (cmd: string) => {
    backend.calls.push(cmd);
    return Promise.resolve(null);
  },
  listen: () => Promise.resolve(() => undefined),
}));

import { appStore } from '../../core/store';
import { resetGitForTests } from '../store';
import { repoStatus } from '../testRecords';
import { deleteBranchFlow, deleteRemoteBranchFlow, deleteTagFlow, pushBranchFlow, pushTagFlow, renameBranchFlow, runRefAction, setUpstreamFlow } from './flows';

const repo = repoStatus('/r', { remotes: [{ name: 'origin', url: '/srv/r.git' }] });
const toasts = () => appStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`);
const setBusy = (busy: string | null) => appStore.setState((s) => ({ git: { ...s.git, busy } }));

beforeEach(() => {
  vi.useFakeTimers();
  resetGitForTests();
  appStore.setState((s) => ({ toasts: [], git: { ...s.git, repos: { '/r': repo }, current: '/r' } }));
  backend.calls.length = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

describe('runRefAction', () => {
  it.each([
    ['an answer', () => Promise.resolve('abc1234'), { ok: true, value: 'abc1234' }],
    ['a failure', () => Promise.reject(new Error('NOT_MERGED')), { ok: false, error: 'NOT_MERGED' }],
    ['a thrown text', () => Promise.reject('fatal: gone'), { ok: false, error: 'fatal: gone' }],
  ])('holds the busy label during the action and clears it after %s, raising the refs counter', async (_case, action, outcome) => {
    let during: string | null = null;
    const before = appStore.getState().git.refsTick;
    const answer = await runRefAction('Deleting topic…', () => {
      during = appStore.getState().git.busy;
      return action();
    });
    expect(during).toBe('Deleting topic…');
    expect(answer).toEqual(outcome);
    expect(appStore.getState().git.busy).toBeNull();
    expect(appStore.getState().git.refsTick).toBe(before + 1);
  });
});

describe('while another git action runs', () => {
  it.each([
    ['delete a branch', () => deleteBranchFlow(repo, 'topic')],
    ['rename a branch', () => renameBranchFlow(repo, 'topic', 'other')],
    ['set an upstream', () => setUpstreamFlow(repo, 'topic', 'origin/topic')],
    ['stop tracking', () => setUpstreamFlow(repo, 'topic', null)],
    ['push a branch', () => pushBranchFlow(repo, 'topic')],
    ['delete a remote branch', () => deleteRemoteBranchFlow(repo, 'origin/topic')],
    ['delete a tag', () => deleteTagFlow(repo, 'v1')],
    ['push a tag', () => pushTagFlow(repo, 'v1')],
  ])('%s says so and sends nothing', async (_case, flow) => {
    setBusy('Pulling…');
    await flow();
    expect(backend.calls).toEqual([]);
    expect(toasts()).toEqual(['info: Another git action is running.']);
    expect(appStore.getState().git.busy).toBe('Pulling…');
  });

  it('a flow without a name or for a repository the store does not follow does nothing at all', async () => {
    await deleteBranchFlow(repo, undefined);
    await deleteTagFlow(repoStatus('/elsewhere'), 'v1');
    await renameBranchFlow(repo, 'topic', '  ');
    expect(backend.calls).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});

describe('without a remote', () => {
  it.each([
    ['push a branch', (r: typeof repo) => pushBranchFlow(r, 'topic')],
    ['push a tag', (r: typeof repo) => pushTagFlow(r, 'v1')],
  ])('%s opens the Add Remote form and says why, sending nothing', async (_case, flow) => {
    const bare = repoStatus('/r');
    appStore.setState((s) => ({ git: { ...s.git, repos: { '/r': bare } } }));
    await flow(bare);
    expect(backend.calls).toEqual([]);
    expect(toasts()).toEqual(['info: This repository has no remote yet. Add one in Source Control.']);
    expect(appStore.getState().git.addingRemote).toBe('/r');
  });
});

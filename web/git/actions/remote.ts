// The panel's network and configuration actions: fetch, pull and push (with Cancel), the
// check of the remote at most once a minute, adding and changing remotes, GitHub accounts
// and repositories, and the commit identity.

import { ask } from '../../core/dialogs';
import { appStore } from '../../core/store';
import { git, type GithubRepo } from '../api';
import type { RemoteCheck } from '../refs/records';
import type { RepoStatus } from '../status';
import { currentRepo, key, markChecked, refreshGit, run, setGit, showAddRemote, toast } from '../store';
import { isRepoMissingError, stripUrlUser } from '../texts';
import { guard, rewrite } from './guard';
import { pullDoneText, remoteBusyText, remoteCheckError } from './scmTexts';

export const REMOTE_CHECK_MS = 60000;
export const ACCOUNT_KEY = 'ombrix.githubAccount';

function repoAt(root: string): RepoStatus | null {
  return appStore.getState().git.repos[key(root)] ?? null;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e ?? '');
}

/** Ends the network action running in the repository (its git process); the action then fails. */
export function cancelRemote(): void {
  const root = appStore.getState().git.networkRoot;
  if (root) void git.cancelRemote(root).catch(() => undefined);
}

async function network<T>(root: string, work: () => Promise<T>): Promise<T> {
  setGit({ networkRoot: root });
  try {
    return await work();
  } finally {
    setGit({ networkRoot: null });
  }
}

/** Fetches, pulls or pushes. */
export async function remote(root: string, op: string): Promise<void> {
  if (appStore.getState().git.busy) return;
  const repo = repoAt(root);
  if (repo && repo.remotes.length === 0) {
    showAddRemote(root);
    toast('This repository has no remote yet. Add one in Source Control.', 'info', 4000);
    return;
  }
  const label = remoteBusyText(op);
  let failure: string | null = null;
  const work = () =>
    network(root, () =>
      git.remote(root, op).catch((e) => {
        failure = errorText(e);
        throw e;
      }),
    );
  let answer: string | undefined;
  if (op.startsWith('pull')) {
    const record = await guard(root, { kind: 'pull' });
    if (!record) return;
    answer = await rewrite(record, label, work);
  } else {
    answer = await run(label, work);
  }
  if (failure !== null && isRepoMissingError(failure)) markChecked(root, failure);
  if (answer === undefined) return;
  if (op === 'fetch') markChecked(root, null);
  toast(op === 'fetch' ? 'Fetched.' : op.startsWith('pull') ? pullDoneText(answer) : 'Pushed.', 'success', 3000);
}

/** Asks the remote whether the branch is still in step, at most once a minute unless forced. */
export async function checkRemote(root: string, force = false): Promise<void> {
  const s = appStore.getState().git;
  const repo = repoAt(root);
  const k = key(root);
  const last: RemoteCheck | undefined = s.remoteCheck[k];
  if (!repo || repo.remotes.length === 0 || s.busy || last?.checking) return;
  if (!force && last && Date.now() - last.at < REMOTE_CHECK_MS) return;
  setGit((g) => ({ remoteCheck: { ...g.remoteCheck, [k]: { at: last?.at ?? 0, checking: true, error: null } } }));
  let error: string | null = null;
  try {
    await git.remote(root, 'check');
  } catch (e) {
    error = remoteCheckError(e);
  }
  markChecked(root, error);
  refreshGit(0);
}

/** Shows a remote in the panel before the next status lists it. */
function rememberRemote(root: string, name: string, url: string): void {
  const k = key(root);
  setGit((s) => {
    const repo = s.repos[k];
    if (!repo) return {};
    const remotes = repo.remotes.some((r) => r.name === name)
      ? repo.remotes.map((r) => (r.name === name ? { name, url } : r))
      : [...repo.remotes, { name, url }];
    return { repos: { ...s.repos, [k]: { ...repo, remotes } } };
  });
}

export interface RemoteOptions {
  replace: boolean;
  push: boolean;
}

export async function saveRemote(root: string, name: string, url: string, options: RemoteOptions): Promise<boolean> {
  const n = name.trim();
  const u = url.trim();
  if (!n || !u || appStore.getState().git.busy) return false;
  const done = await run(options.replace ? 'Changing remote…' : 'Adding remote…', () =>
    options.replace ? git.setRemoteUrl(root, n, u) : git.addRemote(root, n, u),
  );
  if (done === undefined) return false;
  setGit({ addingRemote: null, editRemote: null });
  rememberRemote(root, n, u);
  toast(options.replace ? `Remote ${n} now points to ${stripUrlUser(u)}.` : `Added remote ${n}.`, 'success', 3000);
  const k = key(root);
  setGit((s) => (s.remoteCheck[k] ? { remoteCheck: { ...s.remoteCheck, [k]: { ...s.remoteCheck[k], error: null } } } : {}));
  if (options.push) await remote(root, 'push');
  await checkRemote(root, true);
  return true;
}

export async function createOnGithub(
  root: string,
  repoName: string,
  isPrivate: boolean,
  remoteName: string,
  options: RemoteOptions,
): Promise<boolean> {
  if (appStore.getState().git.busy) return false;
  toast('Creating the repository on GitHub… Git Credential Manager may ask you to sign in.', 'info', 4000);
  const chosen = appStore.getState().git.github?.chosen ?? null;
  const made = await run('Creating on GitHub…', () => git.githubCreate(root, repoName.trim(), isPrivate, chosen));
  if (!made) return false;
  const visibility = made.private ? 'private' : 'public';
  if (made.existed) {
    const state = made.empty
      ? `It is ${visibility} and empty.`
      : `It is ${visibility} and already has commits. If they aren't part of this repository's history, git refuses the push; nothing on GitHub is overwritten.`;
    const yes = await ask<boolean, boolean>(
      'Repository already exists',
      `Your GitHub account already has ${made.fullName}. ${state}\n\nUse it as ${remoteName.trim()}${options.push ? ' and push this branch to it' : ''}?`,
      [
        { label: options.push ? 'Use It and Push' : 'Use It', kind: 'primary', default: true, value: true },
        { label: 'Cancel', cancel: true, value: false },
      ],
      false,
    );
    if (!yes) return false;
  } else {
    toast(`Created ${made.fullName} (${visibility}) on GitHub.`, 'success', 4000);
  }
  storeRemoteInfo(made.cloneUrl, made);
  return saveRemote(root, remoteName, made.cloneUrl, options);
}

function storeRemoteInfo(url: string, record: GithubRepo): void {
  setGit((s) => ({ remoteInfo: { ...s.remoteInfo, [url]: record } }));
}

function storedAccount(): string | null {
  try {
    return window.localStorage.getItem(ACCOUNT_KEY);
  } catch {
    return null;
  }
}

/** The chosen account: the preferred one, the current choice, the stored one, else the first. */
export function pickAccount(accounts: readonly string[], preferred: string | null, current: string | null, stored: string | null): string | null {
  for (const candidate of [preferred, current, stored]) if (candidate && accounts.includes(candidate)) return candidate;
  return accounts[0] ?? null;
}

function setGithubAccounts(accounts: string[], preferred: string | null): void {
  const current = appStore.getState().git.github?.chosen ?? null;
  setGit({ github: { accounts, chosen: pickAccount(accounts, preferred, current, storedAccount()) } });
}

export async function loadGithub(root: string): Promise<void> {
  const accounts = await git.githubAccounts(root).catch(() => null);
  if (accounts) setGithubAccounts(accounts, null);
}

const askedRepoInfo = new Set<string>();

export async function loadRemoteInfo(root: string, url: string): Promise<void> {
  const s = appStore.getState().git;
  const account = s.github?.chosen ?? '';
  const pair = `${account}|${url}`;
  if (s.remoteInfo[url] || askedRepoInfo.has(pair)) return;
  askedRepoInfo.add(pair);
  const record = await git.githubRepo(root, url, account || null).catch(() => null);
  if (record) storeRemoteInfo(url, record);
}

export function chooseGithub(account: string): void {
  try {
    window.localStorage.setItem(ACCOUNT_KEY, account);
  } catch {
    // storage off: the choice lasts for the page's life
  }
  setGit((s) => ({ github: { accounts: s.github?.accounts ?? [account], chosen: account } }));
}

export async function githubSignIn(root: string): Promise<void> {
  const known = appStore.getState().git.github?.accounts ?? [];
  const accounts = await run('Signing in to GitHub…', () => git.githubSignIn(root));
  if (!accounts) return;
  const added = accounts.find((a) => !known.includes(a)) ?? null;
  setGithubAccounts(accounts, added);
  if (added) {
    chooseGithub(added);
    toast(`Signed in to GitHub as ${added}.`, 'success', 3000);
  } else {
    toast('No new GitHub account was added.', 'info', 3000);
  }
}

export async function loadIdentity(root: string): Promise<void> {
  const identity = await git.identity(root).catch(() => null);
  // A part git has no value for comes as null.
  if (identity) {
    setGit({
      identity: {
        root,
        name: identity.name ?? '',
        email: identity.email ?? '',
        nameScope: identity.nameScope ?? '',
        emailScope: identity.emailScope ?? '',
      },
    });
  }
}

export async function saveIdentity(root: string, name: string, email: string, global: boolean): Promise<boolean> {
  const done = await run('Saving…', () => git.setIdentity(root, name.trim(), email.trim(), global));
  if (done === undefined) return false;
  await loadIdentity(root);
  return true;
}

/** The remote a branch's state is told against: its upstream's, else origin, else the first. */
export function remoteOfRepo(repo: RepoStatus): { name: string; url: string } | null {
  if (repo.upstream) {
    const own = repo.remotes.find((r) => repo.upstream!.startsWith(`${r.name}/`));
    if (own) return own;
  }
  return repo.remotes.find((r) => r.name === 'origin') ?? repo.remotes[0] ?? null;
}

/** Runs `remote` for the current repository (the palette's commands). */
export function remoteCurrent(op: string): void {
  const repo = currentRepo();
  if (!repo) {
    toast('The open folder is not in a git repository.', 'info');
    return;
  }
  void remote(repo.root, op);
}

// Git's record of the store (`git`, in state.ts): the status of every repository the user works in, and when to ask
// the back end again. It follows the repositories behind the open folders and documents (in
// trusted folders only), refreshes them a moment after files, documents, focus or trust
// change (one refresh at a time, with one more when triggers came during it), and offers the
// busy wrapper through which every git action reports, shows its error and refreshes.

import { Text } from '@codemirror/state';
import { bus } from '../core/bus';
import { dirName, isAtOrInside, pathKey } from '../core/paths';
import { appStore, type AppState } from '../core/store';
import { showPanel } from '../app/panels';
import { askTrust, isTrusted, trustFolder } from '../workspace';
import { fs, type DocumentRecord } from '../files';
import { editor, setChangeBase, setConflictHooks } from '../editor';
import { git } from './api';
import { initialGitState, type GitState, type RestrictedPath, type StatusError } from './state';
import { keepUnchanged, type RepoStatus, type StatusFile } from './status';
import { compareConflictSides } from './conflictCompare';
import { installLineBlame } from './lines/blame';
import { installLineStaging } from './lines/install';
import { installRewriteRecord } from './rewritten';
import { changeKind, cleanGitError, kindPriority, operationTextsOf, stashSidesNote, type ChangeKind } from './texts';

/** Replaces the given keys of git's record in the store. */
export function setGit(patch: Partial<GitState> | ((state: GitState) => Partial<GitState>)): void {
  appStore.setState((s) => ({ git: { ...s.git, ...(typeof patch === 'function' ? patch(s.git) : patch) } }));
}

/** The comparison key of a path. */
export function key(path: string): string {
  return pathKey(path);
}

/** The path is the root or lies below it. */
export function isUnderRoot(path: string, root: string): boolean {
  return isAtOrInside(path, root);
}

/** The folder holding a path. */
export function parentFolder(path: string): string {
  return dirName(path) || path;
}

/** The status record of a changed path, or null. */
export function fileStatus(path: string | null | undefined): StatusFile | null {
  if (!path) return null;
  return appStore.getState().git.files[key(path)] ?? null;
}

function deepestOf(repos: Record<string, RepoStatus>, path: string): string | null {
  let best: string | null = null;
  let length = -1;
  for (const [k, repo] of Object.entries(repos)) {
    if (isUnderRoot(path, repo.root) && repo.root.length > length) {
      best = k;
      length = repo.root.length;
    }
  }
  return best;
}

/** The followed repository with the longest root holding the path, or null. */
export function repoOf(path: string | null | undefined): RepoStatus | null {
  if (!path) return null;
  const repos = appStore.getState().git.repos;
  const k = deepestOf(repos, path);
  return k === null ? null : repos[k];
}

/** The repository the Source Control panel shows. */
export function currentRepo(state: GitState = appStore.getState().git): RepoStatus | null {
  if (state.current !== null) return state.repos[state.current] ?? null;
  if (appStore.getState().folder) return null;
  const first = Object.keys(state.repos)[0];
  return first === undefined ? null : state.repos[first];
}

/** The note beside the conflict bars' buttons: which side is which. */
export function conflictSidesNote(repo: RepoStatus | null): string {
  if (!repo) return '';
  if (repo.operation) return operationTextsOf(repo.operation).sidesNote;
  return repo.files.some((f) => f.conflicted) ? stashSidesNote : '';
}

/** The global notification. */
export function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error' = 'info', timeout?: number): void {
  appStore.getState().toast(message, kind, timeout);
}

// ---------------------------------------------------------------------------
// Module state outside the store: discovery caches, the context, the scheduler.

const notRepoPaths = new Set<string>();
const rootCache = new Map<string, string | null>();
let pendingPlace: string | null = null;
let contextPath: string | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let running: Promise<void> | null = null;
let again = false;
let actionHook: (() => void) | null = null;

export const REFRESH_MS = 250;
export const FS_CHANGED_REFRESH_MS = 400;

/** Schedules a refresh; triggers in a burst collapse into one. */
export function refreshGit(delay = REFRESH_MS): void {
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    if (running) {
      again = true;
      return;
    }
    running = refreshRepos()
      .catch((e) => console.error('git refresh failed', e))
      .finally(() => {
        running = null;
        if (again) {
          again = false;
          refreshGit(0);
        }
      });
  }, delay);
}

/** Forgets what discovery learnt and refreshes at once. */
export function rescanGit(): void {
  notRepoPaths.clear();
  rootCache.clear();
  if (appStore.getState().git.available === false) setGit({ available: null });
  refreshGit(0);
}

/** Makes a folder just opened the Source Control context. */
export function followOpenFolder(path: string): void {
  pendingPlace = path;
  contextPath = null;
  setGit({ current: null, place: path });
  rescanGit();
}

function openFolders(s: AppState): string[] {
  return s.folder ? [s.folder, ...s.extraFolders] : [];
}

function followedPaths(): string[] {
  const s = appStore.getState();
  const paths = [...openFolders(s)];
  if (contextPath) paths.push(contextPath);
  for (const doc of s.docs) {
    if ((doc.kind === 'text' || doc.kind === 'big') && doc.path) paths.push(parentFolder(doc.path));
    if (doc.kind === 'graph' && doc.graph?.root) paths.push(doc.graph.root);
  }
  return paths;
}

async function rootOf(path: string): Promise<string | null> {
  const k = key(path);
  if (rootCache.has(k)) return rootCache.get(k)!;
  try {
    const root = await git.findRoot(path);
    rootCache.set(k, root);
    return root;
  } catch {
    return null; // not cached: asked again next time
  }
}

async function classifyPaths(paths: string[]): Promise<{ wanted: string[]; restricted: RestrictedPath[] }> {
  const distinct: string[] = [];
  const seen = new Set<string>();
  for (const p of paths) {
    if (seen.has(key(p))) continue;
    seen.add(key(p));
    distinct.push(p);
  }
  const roots = await Promise.all(distinct.map(rootOf));
  const wanted: string[] = [];
  const restricted: RestrictedPath[] = [];
  distinct.forEach((path, i) => {
    const root = roots[i];
    if (isTrusted(root ?? path)) wanted.push(path);
    else if (root !== null) restricted.push({ path, root });
  });
  return { wanted, restricted };
}

type FilesAndDirs = Pick<GitState, 'files' | 'dirs'>;

// Each status record's changed paths and folders, worked out once: a refresh that leaves a
// repository's status unchanged keeps its record (see `keepUnchanged`), and with it these.
const summaries = new WeakMap<RepoStatus, FilesAndDirs>();

function summaryOf(repo: RepoStatus): FilesAndDirs {
  const known = summaries.get(repo);
  if (known) return known;
  const files: Record<string, StatusFile> = {};
  const dirs: Record<string, ChangeKind> = {};
  const rootKey = key(repo.root);
  const below = rootKey === '/' ? '/' : `${rootKey}/`;
  for (const file of repo.files) {
    const fileKey = key(file.path);
    files[fileKey] = file;
    const kind = changeKind(file);
    const weight = kindPriority[kind];
    // A key has no repeated or trailing separator, so each folder's key is the file's key cut
    // at one of its separators, from the nearest up to the root.
    let cut = fileKey.lastIndexOf('/');
    while (cut >= 0) {
      const folder = cut === 0 ? '/' : fileKey.slice(0, cut);
      if (folder !== rootKey && !folder.startsWith(below)) break;
      const had = dirs[folder];
      // A folder already as heavy holds its folders up to the root as heavy too.
      if (had !== undefined && kindPriority[had] >= weight) break;
      dirs[folder] = kind;
      if (folder === rootKey || cut === 0) break;
      cut = fileKey.lastIndexOf('/', cut - 1);
    }
  }
  const summary = { files, dirs };
  summaries.set(repo, summary);
  return summary;
}

let lastMerged: { repos: RepoStatus[]; value: FilesAndDirs } | null = null;

function filesAndDirs(repos: Record<string, RepoStatus>): FilesAndDirs {
  const list = Object.values(repos);
  if (list.length === 1) return summaryOf(list[0]);
  if (lastMerged && sameList(lastMerged.repos, list, (a, b) => a === b)) return lastMerged.value;
  const files: Record<string, StatusFile> = {};
  const dirs: Record<string, ChangeKind> = {};
  for (const repo of list) {
    const summary = summaryOf(repo);
    Object.assign(files, summary.files);
    for (const [folder, kind] of Object.entries(summary.dirs)) {
      const had = dirs[folder];
      if (had === undefined || kindPriority[had] < kindPriority[kind]) dirs[folder] = kind;
    }
  }
  lastMerged = { repos: list, value: { files, dirs } };
  return lastMerged.value;
}

/** The same entries, in the same order. */
function sameList<T>(a: readonly T[], b: readonly T[], same: (x: T, y: T) => boolean): boolean {
  return a.length === b.length && a.every((x, i) => same(x, b[i]));
}

async function refreshRepos(): Promise<void> {
  if (appStore.getState().git.available === null) {
    const version = await git.available().catch(() => null);
    setGit({ available: version !== null });
  }
  if (appStore.getState().git.available === false) return;
  const place = pendingPlace;

  const { wanted, restricted } = await classifyPaths(followedPaths());
  const previous = appStore.getState().git.repos;
  const knownRoots = Object.values(previous)
    .map((r) => r.root)
    .filter((root) => wanted.some((w) => isUnderRoot(w, root) || isUnderRoot(root, w)));
  const newPaths: string[] = [];
  for (const w of wanted) {
    if (knownRoots.some((root) => isUnderRoot(w, root))) continue;
    if (notRepoPaths.has(key(w)) || newPaths.some((p) => key(p) === key(w))) continue;
    newPaths.push(w);
  }
  const asked = [...knownRoots, ...newPaths];
  const answers = await Promise.allSettled(asked.map((p) => git.status<RepoStatus>(p)));

  const repos: Record<string, RepoStatus> = {};
  const statusErrors: StatusError[] = [];
  answers.forEach((answer, i) => {
    const path = asked[i];
    if (answer.status === 'fulfilled') {
      if (answer.value) repos[key(answer.value.root)] = keepUnchanged(previous[key(answer.value.root)], answer.value);
      else notRepoPaths.add(key(path));
    } else {
      const kept = previous[key(path)];
      if (kept) repos[key(path)] = kept;
      else statusErrors.push({ path, error: String(answer.reason) });
    }
  });

  const state = appStore.getState().git;
  let current: string | null;
  if (pendingPlace !== null) {
    if (pendingPlace === place) {
      current = deepestOf(repos, pendingPlace);
      pendingPlace = null;
    } else {
      current = null; // a newer place waits for the next refresh
    }
  } else if (state.current !== null && repos[state.current]) {
    current = state.current;
  } else if (state.place) {
    current = deepestOf(repos, state.place);
  } else if (appStore.getState().folder) {
    current = deepestOf(repos, appStore.getState().folder!);
  } else {
    current = Object.keys(repos)[0] ?? null;
  }
  // Only what changed goes into the store: a refresh that finds everything as it was draws nothing.
  const patch: Partial<GitState> = {};
  const keys = Object.keys(repos);
  const sameRepos = keys.length === Object.keys(state.repos).length && keys.every((k) => repos[k] === state.repos[k]);
  if (!sameRepos) patch.repos = repos;
  const summary = filesAndDirs(repos);
  if (summary.files !== state.files) patch.files = summary.files;
  if (summary.dirs !== state.dirs) patch.dirs = summary.dirs;
  if (!sameList(statusErrors, state.statusErrors, (a, b) => a.path === b.path && a.error === b.error)) patch.statusErrors = statusErrors;
  if (!sameList(restricted, state.restricted, (a, b) => a.path === b.path && a.root === b.root)) patch.restricted = restricted;
  if (current !== state.current) patch.current = current;
  if (Object.keys(patch).length > 0) setGit(patch);
  updateBaselines();
}

// ---------------------------------------------------------------------------
// Change-marker baselines: each open text document is compared with its file at HEAD.

const baselineKeys = new Map<string, string>();

/** The short HEAD id whose file version a document should be compared with; empty for none. */
function wantedBaseline(path: string | null): string {
  if (!path) return '';
  const repo = repoOf(path);
  if (!repo || !repo.head) return '';
  const status = fileStatus(path);
  if (status && (status.untracked || status.index === 'A')) return '';
  return repo.head.slice(0, 7);
}

async function updateBaseline(doc: DocumentRecord): Promise<void> {
  const wanted = wantedBaseline(doc.path);
  if (baselineKeys.get(doc.id) === wanted) return;
  baselineKeys.set(doc.id, wanted);
  if (!wanted || !doc.path) {
    editor.reconfigureDoc(doc.id, [setChangeBase.of(null)]);
    return;
  }
  const shown = await git.show(doc.path, 'HEAD').catch(() => null);
  if (baselineKeys.get(doc.id) !== wanted) return;
  const base = !shown || shown.binary ? null : Text.of(shown.text.split(/\r\n|\r|\n/));
  editor.reconfigureDoc(doc.id, [setChangeBase.of(base)]);
}

/** Brings the change-marker baseline of every open text document up to date. */
export function updateBaselines(): void {
  for (const doc of appStore.getState().docs) if (doc.kind === 'text') void updateBaseline(doc);
}

function forgetClosedBaselines(docs: DocumentRecord[]): void {
  const open = new Set(docs.map((d) => d.id));
  for (const id of baselineKeys.keys()) if (!open.has(id)) baselineKeys.delete(id);
}

/** Shows the repository of a path in the Source Control panel. */
export async function setSourceControlContext(path: string): Promise<void> {
  if (appStore.getState().git.available === false) {
    toast('Git was not found. Install Git and make sure git is on PATH.', 'error', 6000);
    return;
  }
  const root = await git.findRoot(path).catch(() => null);
  if (!(await askTrust(root ?? path))) return;
  let status: RepoStatus | null;
  try {
    status = await git.status<RepoStatus>(path);
  } catch (e) {
    toast(`Git could not read ${path}:\n${cleanGitError(e)}`, 'error', 8000);
    return;
  }
  contextPath = path;
  pendingPlace = null;
  if (status === null) {
    setGit({ current: null, place: path });
    showPanel('git');
    return;
  }
  const k = key(status.root);
  setGit((s) => ({ repos: { ...s.repos, [k]: status }, current: k, place: path }));
  showPanel('git');
  refreshGit(0);
}

/** Creates a repository in a folder and follows it. */
export async function initRepository(path: string): Promise<void> {
  await trustFolder(path);
  try {
    await git.init(path);
  } catch (e) {
    toast(`Could not create a repository in ${path}:\n${cleanGitError(e)}`, 'error', 8000);
    return;
  }
  const name = path.slice(path.lastIndexOf('/') + 1) || path;
  toast(`Created a git repository in ${name}`, 'success', 3000);
  setGit({ place: path });
  rescanGit();
}

/** The busy wrapper of every git action: its label shown, its error toasted, a refresh after. */
export async function run<T>(label: string, action: () => Promise<T> | T): Promise<T | undefined> {
  setGit({ busy: label });
  try {
    return await action();
  } catch (e) {
    toast(cleanGitError(e), 'error', 12000);
    return undefined;
  } finally {
    setGit({ busy: null });
    refreshGit(0);
    actionDone();
  }
}

/** Shows (a label) or clears (null) that a git action is running. */
export function setBusy(label: string | null): void {
  setGit({ busy: label });
}

/** Records that the repository's remote was just reached (or failed with `error`). */
export function markChecked(root: string, error: string | null): void {
  const k = key(root);
  setGit((s) => ({ remoteCheck: { ...s.remoteCheck, [k]: { at: Date.now(), checking: false, error } } }));
}

/** Registers the one hook that runs after every git action (a later one replaces it). */
export function onGitAction(hook: (() => void) | null): void {
  actionHook = hook;
}

export function actionDone(): void {
  actionHook?.();
}

// ---------------------------------------------------------------------------
// Wiring to the rest of the interface.

function docsNeedRefresh(docs: DocumentRecord[], old: DocumentRecord[]): boolean {
  if (docs.length !== old.length) return true;
  for (let i = 0; i < docs.length; i += 1) {
    if (docs[i].path !== old[i].path) return true;
    const before = old.find((d) => d.id === docs[i].id);
    if (before && before.dirty && !docs[i].dirty) return true;
  }
  return false;
}

function foldersChanged(s: AppState, old: AppState): void {
  const now = openFolders(s);
  const before = openFolders(old);
  const added = now.filter((f) => !before.includes(f));
  const place = appStore.getState().git.place;
  if (added.length > 0) followOpenFolder(added[added.length - 1]);
  else if (now[0] !== before[0] || (place !== null && before.includes(place) && !now.includes(place))) {
    if (now[0]) followOpenFolder(now[0]);
    else rescanGit();
  } else rescanGit();
}

/** Wires the store to the interface; answers the disposer. */
export function installGit(): () => void {
  const offs: Array<() => void> = [];
  refreshGit(0);
  offs.push(installRewriteRecord());
  offs.push(
    appStore.subscribe((s, old) => {
      if (s.folder !== old.folder || s.extraFolders !== old.extraFolders) foldersChanged(s, old);
      else if (s.docs !== old.docs && docsNeedRefresh(s.docs, old.docs)) refreshGit(REFRESH_MS);
      if (s.docs !== old.docs) forgetClosedBaselines(s.docs);
    }),
  );
  setConflictHooks({ note: () => conflictSidesNote(currentRepo()), compare: compareConflictSides });
  offs.push(installLineBlame());
  installLineStaging();
  const onFocus = () => refreshGit(0);
  window.addEventListener('focus', onFocus);
  offs.push(() => window.removeEventListener('focus', onFocus));
  offs.push(
    appStore.subscribe((s, old) => {
      if (s.trustedFolders !== old.trustedFolders || s.settings.trustAllFolders !== old.settings.trustAllFolders) rescanGit();
    }),
  );
  let offChanged: (() => void) | null = null;
  let disposed = false;
  void fs
    .onChanged(() => refreshGit(FS_CHANGED_REFRESH_MS))
    .then((off) => (disposed ? off() : (offChanged = off)))
    .catch(() => undefined);
  offs.push(() => {
    disposed = true;
    offChanged?.();
  });
  offs.push(
    bus.on('folders.restored', () => {
      const first = appStore.getState().folder;
      if (first) followOpenFolder(first);
    }),
  );
  return () => {
    for (const off of offs) off();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** For tests: the store and the module state as at start. */
export function resetGitForTests(): void {
  setGit(initialGitState());
  notRepoPaths.clear();
  rootCache.clear();
  pendingPlace = null;
  contextPath = null;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  running = null;
  again = false;
  actionHook = null;
  baselineKeys.clear();
}

// ---------------------------------------------------------------------------
// Remotes: the Add Remote form and the fetch and pull flow that other git flows lead to.

/** Opens Source Control with its Add Remote form for a repository (the current one by default). */
export function showAddRemote(root: string | null = currentRepo()?.root ?? null): void {
  setGit({ addingRemote: root });
  showPanel('git');
}

const REMOTE_LABELS = { fetch: 'Fetching…', pull: 'Pulling…' } as const;
const REMOTE_DONE = { fetch: 'Fetched.', pull: 'Pulled.' } as const;

/** Fetches or pulls through the repository's upstream, reporting the outcome itself. */
export async function remote(root: string, op: 'fetch' | 'pull'): Promise<void> {
  const repo = appStore.getState().git.repos[key(root)];
  if (repo && repo.remotes.length === 0) {
    toast('This repository has no remote yet. Add one in Source Control.', 'info', 4000);
    return;
  }
  const answer = await run(REMOTE_LABELS[op], () => git.remote(root, op));
  if (answer === undefined) return;
  toast(/already up.to.date/i.test(answer) ? 'Already up to date.' : REMOTE_DONE[op], 'success', 4000);
}

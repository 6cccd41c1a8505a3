// The compare tabs of a changed file: index or HEAD on the left, the working tree or
// the index on the right, with what the line actions need to know about them. They
// reload from the repository after every git action and when the back end finds
// them stale.

import { baseName, samePath } from '../../core/paths';
import { appStore } from '../../core/store';
import {
  compareTitle,
  diffOf,
  loadSide,
  openCompare,
  patchDiff,
  useDiff,
  type DiffSession,
  type DiffSide,
  type DiffSource,
} from '../../compare';
import { fs } from '../../files';
import { git } from '../api';
import type { RepoStatus, StatusFile } from '../status';
import { repoOf, toast } from '../store';
import { cleanGitError } from '../texts';

/** What a compare tab of a change knows about where its sides come from. */
export interface GitCompareInfo {
  root: string;
  path: string;
  /** Index against HEAD; else the working tree against the index. */
  staged: boolean;
  /** The former path of a staged rename. */
  origPath?: string;
  /** What the left side of a changes compare holds. */
  base?: 'staged' | 'HEAD';
  /** Only whole-file actions apply (the file is gone from one side). */
  whole: boolean;
}

export const RELOADED_MS = 2_000;

/** The git information of a compare session, or null for another comparison. */
export function gitInfoOf(session: DiffSession | undefined): GitCompareInfo | null {
  const info = session?.git as GitCompareInfo | undefined;
  return info && typeof info === 'object' && typeof info.root === 'string' && typeof info.path === 'string' ? info : null;
}

function textSource(name: string, what: string, text: string): DiffSource {
  return { kind: 'text', label: `${name} (${what})`, text };
}

/** The open text tab of a path. */
function openTabOf(path: string) {
  return appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, path));
}

async function shownText(path: string, rev: string): Promise<string | null> {
  const shown = await git.show(path, rev).catch(() => null);
  return shown ? shown.text : null;
}

/** The two sources of a change's comparison, and its git information. */
export async function changeSources(
  root: string,
  path: string,
  staged: boolean,
  file?: StatusFile | null,
  origPath?: string | null,
): Promise<{ left: DiffSource; right: DiffSource; git: GitCompareInfo }> {
  const name = baseName(path);
  if (staged) {
    const former = file?.origPath ?? origPath ?? undefined;
    const [head, index] = await Promise.all([shownText(former ?? path, 'HEAD'), shownText(path, ':')]);
    return {
      left: textSource(baseName(former ?? path), 'HEAD', head ?? ''),
      right: textSource(name, 'staged', index ?? ''),
      git: { root, path, staged: true, ...(former ? { origPath: former } : {}), whole: index === null && head !== null },
    };
  }
  const base: 'staged' | 'HEAD' = file && !file.untracked && file.index !== '.' ? 'staged' : 'HEAD';
  const index = await shownText(path, ':');
  const tab = openTabOf(path);
  let right: DiffSource;
  let whole = false;
  if (tab) right = { kind: 'tab', docId: tab.id };
  else if (await fs.exists(path).catch(() => false)) right = { kind: 'file', path };
  else {
    right = textSource(name, 'deleted', '');
    whole = true;
  }
  return { left: textSource(name, base, index ?? ''), right, git: { root, path, staged: false, base, whole } };
}

function findSession(info: { path: string; staged: boolean }): string | null {
  for (const [id, session] of Object.entries(useDiff.getState().sessions)) {
    const g = gitInfoOf(session);
    if (g && g.staged === info.staged && samePath(g.path, info.path)) return id;
  }
  return null;
}

/** Opens the compare tab of a change, or brings its open one forward (reloaded when nothing is edited). */
export async function openChangeCompare(file: StatusFile, staged: boolean): Promise<void> {
  const open = findSession({ path: file.path, staged });
  if (open) {
    appStore.getState().setActive(open);
    const session = diffOf(open);
    if (session && !session.left.dirty && !session.right.dirty) await reloadChange(open, { announce: false });
    return;
  }
  const root = repoOf(file.path)?.root ?? '';
  const sources = await changeSources(root, file.path, staged, file);
  await openCompare(sources.left, sources.right, root ? { git: sources.git } : {});
}

const reloadGenerations = new Map<string, number>();

function sameSide(a: DiffSide, b: DiffSide): boolean {
  return a.text === b.text && a.label === b.label && a.editable === b.editable;
}

/** Loads a git compare tab again from the repository; true when it was reloaded. */
export async function reloadChange(tabId: string, options: { announce: boolean }): Promise<boolean> {
  const session = diffOf(tabId);
  const info = gitInfoOf(session);
  if (!session || !info) return false;
  const generation = (reloadGenerations.get(tabId) ?? 0) + 1;
  reloadGenerations.set(tabId, generation);
  try {
    const status = await git.status<RepoStatus>(info.root).catch(() => null);
    const file = status?.files.find((f) => samePath(f.path, info.path));
    const sources = await changeSources(info.root, info.path, info.staged, file, info.origPath);
    let [left, right] = await Promise.all([loadSide(sources.left), loadSide(sources.right)]);
    const now = diffOf(tabId);
    if (!now || !gitInfoOf(now) || reloadGenerations.get(tabId) !== generation) return false;
    if (now.swapped) [left, right] = [right, left];
    const rebuild = !sameSide(now.left, left) || !sameSide(now.right, right) || now.left.dirty || now.right.dirty;
    patchDiff(tabId, (s) => ({ left, right, git: sources.git, version: rebuild ? s.version + 1 : s.version }));
    appStore.getState().updateDoc(tabId, { name: compareTitle(left, right), dirty: false });
    if (options.announce) toast(left.text === right.text ? 'Reloaded: the two are identical.' : 'Reloaded', 'info', RELOADED_MS);
    return true;
  } catch (error) {
    if (options.announce) toast(`Can't reload: ${cleanGitError(error)}`, 'error');
    return false;
  } finally {
    if (reloadGenerations.get(tabId) === generation) reloadGenerations.delete(tabId);
  }
}

/** Reloads the git compare tabs without unsaved edits (of one file when given). */
export async function refreshChangeTabs(target?: { root: string; path: string }): Promise<void> {
  const jobs: Promise<boolean>[] = [];
  for (const [id, session] of Object.entries(useDiff.getState().sessions)) {
    const info = gitInfoOf(session);
    if (!info || session.left.dirty || session.right.dirty) continue;
    if (target && !(samePath(info.root, target.root) && samePath(info.path, target.path))) continue;
    jobs.push(reloadChange(id, { announce: false }));
  }
  await Promise.all(jobs);
}

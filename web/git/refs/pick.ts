// Opening the branch picker (`pickBranch`): the store's request and lists, loaded afresh each
// time, and the upstream and default-branch maps (`loadRefInfo`).

import { appStore } from '../../core/store';
import { git } from '../api';
import type { GitState } from '../state';
import type { RepoStatus } from '../status';
import { currentRepo, key, setGit, toast } from '../store';
import { cleanGitError } from '../texts';
import type { PickLists } from './pickRows';
import type { BranchEntry, PickMode, PickRequest, RefInfo, TagEntry } from './records';
import { refMenu, type RefMenu } from './refMenu';

/** A comparison start handed to the picker in mode "compare". */
export interface CompareStart {
  root: string;
  sha: string;
}

/** What the flows of other features hand in: the block reason of a merge or rebase, the
 *  comparison start, and the macro recorder's marks. Each is optional. */
export interface PickHooks {
  startBlockReason?: (repo: RepoStatus, kind: 'merge' | 'rebase', busy: string | null) => string | null;
  setCompareFrom?: (start: CompareStart | null) => void;
  /** A macro being recorded marks its last step as the one that opened the picker. */
  pickerOpened?: () => void;
  /** The pick replaces that step. */
  pickerPicked?: () => void;
}

const hooks: PickHooks = {};

/** Hands in (or with undefined takes back) some of the picker's hooks. */
export function setPickHooks(more: PickHooks): void {
  Object.assign(hooks, more);
}

/** Tells the macro recorder that a pick replaces the step that opened the picker. */
export function pickerPicked(): void {
  hooks.pickerPicked?.();
}

/** Reads the upstream and default-branch maps of a repository into the store. */
export async function loadRefInfo(root: string): Promise<RefInfo | null> {
  try {
    const info = await git.refInfo<RefInfo>(root);
    setGit((s) => ({ refInfo: { ...s.refInfo, [key(root)]: info } }));
    return info;
  } catch {
    return null;
  }
}

function isCompareStart(arg: unknown): arg is CompareStart {
  return !!arg && typeof arg === 'object' && typeof (arg as CompareStart).sha === 'string';
}

/** The repository the picker shows: the argument's root, else the current one. */
function pickRepo(arg: unknown): RepoStatus | null {
  const root = arg && typeof arg === 'object' ? (arg as { root?: unknown }).root : undefined;
  if (typeof root === 'string' && root !== '') return appStore.getState().git.repos[key(root)] ?? null;
  return currentRepo();
}

/** Opens the branch picker in a mode, for a comparison start or a command's request. */
export function pickBranch(mode: PickMode = 'switch', arg: CompareStart | PickRequest | null = null): void {
  const repo = pickRepo(arg);
  if (!repo) {
    toast('The open folder is not in a git repository.', 'info');
    return;
  }
  hooks.setCompareFrom?.(isCompareStart(arg) ? arg : null);
  if ((mode === 'merge' || mode === 'rebase') && hooks.startBlockReason) {
    const reason = hooks.startBlockReason(repo, mode, appStore.getState().git.busy);
    if (reason !== null) {
      toast(reason, 'info', 4000);
      return;
    }
  }
  hooks.pickerOpened?.();
  const request = arg && !isCompareStart(arg) && typeof (arg as PickRequest).command === 'string' ? (arg as PickRequest) : null;
  const seq = appStore.getState().git.branchPickSeq + 1;
  setGit({ branches: null, tags: null, branchPick: mode, branchPickFor: request, branchPickSeq: seq });
  appStore.getState().set({ palette: 'branch' });
  // An answer for a picker opened since is dropped.
  const still = () => appStore.getState().git.branchPickSeq === seq;
  const root = repo.root;
  if (mode === 'tag') {
    git
      .tags<TagEntry>(root)
      .then((tags) => still() && setGit({ tags }))
      .catch((e) => {
        if (!still()) return;
        toast(cleanGitError(e), 'error', 8000);
        setGit({ tags: [] });
      });
  } else if (mode === 'switch') void loadRefInfo(root);
  git
    .branches<BranchEntry>(root)
    .then((branches) => still() && setGit({ branches }))
    .catch((e) => {
      if (!still()) return;
      toast(cleanGitError(e), 'error', 8000);
      setGit({ branches: [] });
    });
}

/** The repository the open picker shows: its request's root, else the current one. */
export function pickerRepo(state: GitState = appStore.getState().git): RepoStatus | null {
  const root = state.branchPickFor?.root;
  if (root) return state.repos[key(root)] ?? null;
  return currentRepo(state);
}

/** What the open picker knows of its repository. */
export function pickerLists(state: GitState = appStore.getState().git): PickLists {
  const repo = pickerRepo(state);
  return {
    branches: state.branches,
    tags: state.tags,
    remotes: repo ? repo.remotes.map((r) => r.name) : [],
    currentBranch: repo?.branch ?? null,
  };
}

/** Entries the commit graph handles itself, never offered in the picker's row menu. */
const GRAPH_ONLY = new Set(['switch', 'merge', 'rebase']);

/** The row menu of a branch in the picker, or null when it has none. */
export function pickerRowMenu(branch: BranchEntry, state: GitState = appStore.getState().git): RefMenu | null {
  const repo = pickerRepo(state);
  const kind = branch.remote ? 'remote' : branch.current ? 'head' : 'branch';
  const full = `${branch.remote ? 'refs/remotes/' : 'refs/heads/'}${branch.name}`;
  const upstreams: Record<string, string> = {};
  for (const b of state.branches ?? []) if (!b.remote && b.upstream) upstreams[b.name] = b.upstream;
  const menu = refMenu(
    { kind, name: branch.name, full },
    {
      repo,
      busy: state.busy,
      remotes: repo ? repo.remotes.map((r) => r.name) : [],
      upstreams,
      defaults: repo ? (state.refInfo[key(repo.root)]?.defaults ?? {}) : {},
    },
  );
  if (!menu) return null;
  const entries = menu.entries.filter((e) => !GRAPH_ONLY.has(e.id));
  if (entries.length > 0 && entries[0].group) entries[0] = { ...entries[0], group: false };
  return { ...menu, entries };
}

// The actions offered for one ref (a branch, a remote-tracking branch or a tag): what the branch
// picker's row menu and the commit graph's ref labels show. Pure: the caller hands in what it
// knows of the repository.
//
// The merge and rebase entries come from the merge flows, which hand in their builder with
// `setMergeMenuEntries`; until they do, a menu has none.

import type { RepoStatus } from '../status';
import { defaultPushRemote, pushLabel, pushTarget, splitRemoteBranch } from './pushRules';

/** A ref as a label shows it: "head" is the checked-out branch. */
export interface RefLabel {
  kind: 'head' | 'branch' | 'remote' | 'tag' | string;
  /** Short name. */
  name: string;
  /** Full ref name ("refs/heads/main"). */
  full: string;
}

/** What the menu knows of the repository. */
export interface RefMenuContext {
  repo: RepoStatus | null;
  busy: string | null;
  /** Remote names; absent when not known, which leaves only the merge and rebase entries. */
  remotes?: readonly string[];
  /** Local branch -> upstream short name. */
  upstreams: Readonly<Record<string, string>>;
  /** Remote -> its default branch. */
  defaults: Readonly<Record<string, string>>;
}

export type RefMenuEntryId =
  | 'switch'
  | 'merge'
  | 'rebase'
  | 'rename'
  | 'upstream'
  | 'push'
  | 'delete'
  | 'delete-remote'
  | 'push-tag'
  | 'delete-tag'
  | 'copy';

export interface RefMenuEntry {
  id: RefMenuEntryId;
  label: string;
  /** The hint shown as the tooltip. */
  title: string;
  /** Why the entry cannot run, or null. */
  disabled: string | null;
  danger?: boolean;
  /** A separator line is drawn above it. */
  group?: boolean;
}

export interface RefMenu {
  heading: string;
  kind: 'branch' | 'remote' | 'tag';
  name: string;
  full: string;
  /** The label was the checked-out branch. */
  current: boolean;
  entries: RefMenuEntry[];
}

/** The commands the entries run, with {name} (and the root when the caller has one). */
export const REF_MENU_COMMANDS: Readonly<Partial<Record<RefMenuEntryId, string>>> = {
  rename: 'git.renameBranch',
  upstream: 'git.setUpstream',
  push: 'git.pushBranch',
  delete: 'git.deleteBranch',
  'delete-remote': 'git.deleteRemoteBranch',
  'push-tag': 'git.pushTag',
  'delete-tag': 'git.deleteTag',
};

// ---------------------------------------------------------------------------
// The merge flows' entries

/** What a merge or rebase entry acts on. */
export interface MergeTarget {
  ref: string;
  label: string;
  named: boolean;
}

/** One merge or rebase entry as the merge flows word it. */
export interface MergeMenuEntry {
  kind: 'merge' | 'rebase';
  label: string;
  /** Why it cannot start, or null. */
  disabled: string | null;
  hint: string;
}

/** The merge flows' builder of their two entries for a target. */
export type MergeMenuEntries = (target: MergeTarget, status: RepoStatus | null, busy: string | null) => MergeMenuEntry[];

let mergeEntries: MergeMenuEntries | null = null;

/** The merge flows hand in their entry builder here (null takes it back). */
export function setMergeMenuEntries(builder: MergeMenuEntries | null): void {
  mergeEntries = builder;
}

function mergeAndRebase(label: RefLabel, context: RefMenuContext): RefMenuEntry[] {
  if (!mergeEntries) return [];
  return mergeEntries({ ref: label.full, label: label.name, named: true }, context.repo, context.busy).map((e) => ({
    id: e.kind,
    label: e.label,
    title: e.hint,
    disabled: e.disabled,
  }));
}

// ---------------------------------------------------------------------------
// The menu

const NO_REMOTE_HINT = 'This repository has no remote yet: add one first';
export const ON_THIS_BRANCH = 'You are on this branch. Switch to another branch first.';

function commonReason(context: RefMenuContext): string | null {
  if (!context.repo) return "Reading this repository's status…";
  if (context.busy) return 'Another git action is running';
  return null;
}

function branchEntries(name: string, current: boolean, remotes: readonly string[], context: RefMenuContext): RefMenuEntry[] {
  const target = pushTarget(name, context.upstreams[name], remotes);
  const pushHint =
    remotes.length === 0
      ? NO_REMOTE_HINT
      : target.tracked
        ? 'Push its commits without switching to it (never forced)'
        : `Publish it on ${target.remote} and track it there`;
  return [
    { id: 'rename', label: 'Rename Branch…', title: 'Give the branch another name; the branch on a remote keeps its name', disabled: null },
    { id: 'upstream', label: 'Set Upstream…', title: 'Choose the remote branch it follows, or stop following one', disabled: null },
    { id: 'push', label: pushLabel(name, target.to), title: pushHint, disabled: null },
    {
      id: 'delete',
      label: 'Delete Branch…',
      title: 'Delete the local branch (asks first); a branch on a remote is not touched',
      disabled: current ? ON_THIS_BRANCH : null,
      danger: true,
    },
  ];
}

function remoteEntries(name: string, remotes: readonly string[], context: RefMenuContext): RefMenuEntry[] {
  const split = splitRemoteBranch(name, remotes);
  const isDefault = split !== null && context.defaults[split.remote] === split.branch;
  return [
    {
      id: 'delete-remote',
      label: split ? `Delete ${split.branch} from ${split.remote}…` : 'Delete from the Remote…',
      title: 'Delete the branch in the remote repository, for everyone (asks first); local branches are kept',
      disabled: isDefault ? `${split!.branch} is ${split!.remote}'s default branch.` : null,
      danger: true,
    },
  ];
}

function tagEntries(name: string, remotes: readonly string[]): RefMenuEntry[] {
  const remote = defaultPushRemote(remotes);
  return [
    { id: 'push-tag', label: pushLabel(name, remote), title: remote ? 'Push this one tag (never forced)' : NO_REMOTE_HINT, disabled: null },
    {
      id: 'delete-tag',
      label: 'Delete Tag…',
      title: 'Delete the tag on this computer (asks first); the remote keeps its copy',
      disabled: null,
      danger: true,
    },
  ];
}

/** The menu of a ref label, or null for a detached HEAD and for kinds that have none. */
export function refMenu(label: RefLabel, context: RefMenuContext): RefMenu | null {
  if (label.kind === 'head' && label.name === 'HEAD') return null;
  if (!['head', 'branch', 'remote', 'tag'].includes(label.kind)) return null;
  const current = label.kind === 'head';
  const kind = label.kind === 'remote' ? 'remote' : label.kind === 'tag' ? 'tag' : 'branch';
  const heading = kind === 'branch' ? `Branch ${label.name}` : kind === 'remote' ? `Remote branch ${label.name}` : `Tag ${label.name}`;
  const merging = current ? [] : mergeAndRebase(label, context);
  const answer = (entries: RefMenuEntry[]): RefMenu => ({ heading, kind, name: label.name, full: label.full, current, entries });
  if (context.remotes === undefined) return answer(merging);

  const remotes = context.remotes;
  const reason = commonReason(context);
  const own = (entry: RefMenuEntry): RefMenuEntry => ({ ...entry, disabled: reason ?? entry.disabled });
  const entries: RefMenuEntry[] = [];
  if (!current && kind !== 'tag') {
    const hint = kind === 'remote' ? 'Check out a local branch that tracks it' : 'Check out this branch';
    entries.push(own({ id: 'switch', label: `Switch to ${label.name}`, title: hint, disabled: null }));
  }
  merging.forEach((entry, i) => entries.push(i === 0 && entries.length > 0 ? { ...entry, group: true } : entry));
  const actions =
    kind === 'branch' ? branchEntries(label.name, current, remotes, context) : kind === 'remote' ? remoteEntries(label.name, remotes, context) : tagEntries(label.name, remotes);
  actions.forEach((entry, i) => entries.push(own(i === 0 ? { ...entry, group: true } : entry)));
  entries.push({ id: 'copy', label: kind === 'tag' ? 'Copy Tag Name' : 'Copy Branch Name', title: '', disabled: null, group: true });
  return answer(entries);
}

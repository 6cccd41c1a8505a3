// The entries of the graph tab's commit and ref menus. The actions belong to the flows they
// call; this module decides which entries a row or a label offers, in which order, with which
// texts. The commit actions (checkout, cherry-pick, revert, reset) and the history entries are
// handed in by their own flows through `CommitMenuExtras`.

import {
  ArrowLeftRight,
  CloudUpload,
  Copy,
  GitBranch,
  GitMerge,
  Link,
  Pencil,
  Tag,
  Trash2,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { runCommand } from '../../app/commands';
import { MENU_SEPARATOR, type MenuItem } from '../../app/ui/PopupMenu';
import type { GraphCommit } from '../api';
import { WORKTREE } from '../compareTexts';
import { checkoutRef, startMerge, startRebase } from '../mergeFlows';
import { mergeMenuEntries, mergeTargetOfCommit } from '../mergeTexts';
import { pickBranch } from '../refs/pick';
import { REF_MENU_COMMANDS, refMenu, type RefMenu, type RefMenuContext, type RefMenuEntryId } from '../refs/refMenu';
import type { RepoStatus } from '../status';
import { copyText } from './DetailsPane';
import { parseRefDecorations, type RefLabel } from './refs';

/** What the naming strip is opened for. */
export type NamingAction = 'branch' | 'branch-switch' | 'tag' | 'rename';

export interface CommitMenuContext {
  root: string;
  repo: RepoStatus | null;
  busy: string | null;
  /** The row selected before the right-click, when it can be compared with this one. */
  candidate: GraphCommit | null;
  compare: (first: string, second: string) => void;
  name: (action: NamingAction, row: GraphCommit, branch?: string) => void;
}

/** The sections of the commit menu that other flows fill in; each is left out while empty. */
export interface CommitMenuExtras {
  /** After "Create Tag Here…": checking the commit out. */
  checkout?: (row: GraphCommit) => MenuItem[];
  /** Before the merge entries: cherry-pick and revert. */
  apply?: (row: GraphCommit) => MenuItem[];
  /** After the merge entries, behind a separator: the three resets. */
  reset?: (row: GraphCommit) => MenuItem[];
  /** At the end, behind a separator: the history entries. */
  history?: (row: GraphCommit) => MenuItem[];
}

let extras: CommitMenuExtras = {};

/** The commit-action and history flows hand in their sections here. */
export function setCommitMenuExtras(more: CommitMenuExtras): void {
  extras = { ...extras, ...more };
}

const icon = (Icon: typeof Copy): ReactNode => <Icon size={14} />;

function section(items: MenuItem[]): MenuItem[] {
  return items.length === 0 ? [] : [MENU_SEPARATOR, ...items];
}

/** The menu of a commit row (neither a stash nor the uncommitted row). */
export function commitMenuItems(row: GraphCommit, context: CommitMenuContext, more: CommitMenuExtras = extras): MenuItem[] {
  const { root, repo, busy, candidate } = context;
  const labels = parseRefDecorations(row.refs);
  const switchable = labels.filter((l) => l.kind === 'branch' || l.kind === 'remote');
  const items: MenuItem[] = [
    { label: 'Copy Commit Id', icon: icon(Copy), run: () => copyText(row.sha, 'the commit id') },
    { label: 'Copy Message', icon: icon(Copy), run: () => copyText(row.summary, 'the message') },
    MENU_SEPARATOR,
    ...switchable.map<MenuItem>((l) => ({
      label: `Switch to ${l.name}`,
      icon: icon(GitBranch),
      disabled: busy !== null,
      title: busy !== null ? 'Another git action is running' : undefined,
      run: () => void checkoutRef(root, l.name),
    })),
    {
      label: 'Create Branch Here…',
      icon: icon(GitBranch),
      title: 'A new branch starting at this commit, and switch to it',
      run: () => context.name('branch-switch', row),
    },
    {
      label: "Create Branch Here (Don't Switch)…",
      icon: icon(GitBranch),
      title: 'A new branch starting at this commit; you stay where you are',
      run: () => context.name('branch', row),
    },
    { label: 'Create Tag Here…', icon: icon(Tag), run: () => context.name('tag', row) },
    ...(more.checkout?.(row) ?? []),
    MENU_SEPARATOR,
  ];
  if (candidate) {
    items.push({
      label: `Compare with ${candidate.short}`,
      icon: icon(ArrowLeftRight),
      title: `The files that differ between ${candidate.short} and this commit`,
      run: () => context.compare(candidate.sha, row.sha),
    });
  }
  items.push(
    {
      label: 'Compare with Working Tree',
      icon: icon(ArrowLeftRight),
      title: 'The files that differ between this commit and your files as they are now (tracked files, staged or not)',
      run: () => context.compare(row.sha, WORKTREE),
    },
    {
      label: 'Compare with Branch…',
      icon: icon(ArrowLeftRight),
      title: 'Pick a branch: the files that differ between its latest commit and this one',
      run: () => pickBranch('compare', { root, sha: row.sha }),
    },
  );
  const target = mergeTargetOfCommit(row, repo?.branch ?? null);
  const merges = mergeMenuEntries(target, repo, busy, row.refs.includes('HEAD') ? 'commit' : null).map<MenuItem>((e) => ({
    label: e.label,
    icon: icon(GitMerge),
    disabled: e.disabled !== null,
    title: e.disabled ?? e.hint,
    run: () => void (e.kind === 'merge' ? startMerge(root, target) : startRebase(root, target)),
  }));
  items.push(...section([...(more.apply?.(row) ?? []), ...merges]));
  items.push(...section(more.reset?.(row) ?? []));
  items.push(...section(more.history?.(row) ?? []));
  return items;
}

const REF_ICONS: Partial<Record<RefMenuEntryId, typeof Copy>> = {
  switch: GitBranch,
  merge: GitMerge,
  rebase: GitMerge,
  copy: Copy,
  rename: Pencil,
  upstream: Link,
  push: CloudUpload,
  'push-tag': CloudUpload,
  delete: Trash2,
  'delete-remote': Trash2,
  'delete-tag': Trash2,
};

/** The ref menu of a label, or null when it has none (the detached "HEAD", a stash). */
export function graphRefMenu(label: RefLabel, context: RefMenuContext): RefMenu | null {
  if (label.kind === 'stash' || label.full === 'HEAD') return null;
  return refMenu(label, context);
}

/** The entries of a ref menu as the menu box shows them. */
export function refMenuItems(
  menu: RefMenu,
  label: RefLabel,
  root: string,
  rename: (branch: string) => void,
): MenuItem[] {
  const items: MenuItem[] = [];
  for (const entry of menu.entries) {
    if (entry.group && items.length > 0) items.push(MENU_SEPARATOR);
    const Icon = REF_ICONS[entry.id];
    items.push({
      label: entry.label,
      icon: Icon ? icon(Icon) : undefined,
      title: entry.disabled ?? entry.title,
      disabled: entry.disabled !== null,
      danger: entry.danger,
      run: () => runRefEntry(entry.id, label, root, rename),
    });
  }
  return items;
}

function runRefEntry(id: RefMenuEntryId, label: RefLabel, root: string, rename: (branch: string) => void): void {
  const target = { ref: label.full, label: label.name, named: true };
  switch (id) {
    case 'switch':
      void checkoutRef(root, label.name);
      return;
    case 'merge':
      void startMerge(root, target);
      return;
    case 'rebase':
      void startRebase(root, target);
      return;
    case 'copy':
      copyText(label.name, label.kind === 'tag' ? 'the tag name' : 'the branch name');
      return;
    case 'rename':
      rename(label.name);
      return;
    default: {
      const command = REF_MENU_COMMANDS[id];
      if (command) void runCommand(command, { name: label.name, root });
    }
  }
}

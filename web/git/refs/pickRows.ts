// The branch picker's model: for each mode, its placeholder, its rows for the typed text, the
// text shown when no row is left, and the note over the list. Pure: the lists come in, the
// matcher is the palette's, and nothing here reads the store.

import { defaultPushRemote, splitRemoteBranch } from './pushRules';
import type { BranchEntry, PickMode, PickRequest, TagEntry } from './records';

/** The modes whose rows pick a ref (or a new name) for one of the branch and tag commands. */
export const REF_PICK_MODES: ReadonlySet<PickMode> = new Set<PickMode>([
  'delete-branch',
  'local-branch',
  'remote-branch',
  'tag',
  'upstream',
  'new-name',
]);

/** The positions of the typed text's characters in a text, or null when it does not match. */
export type Matcher = (query: string, text: string) => readonly number[] | null;

/** One row of the picker. */
export interface PickRow {
  key: string;
  title: string;
  /** Shown before the title as "category: ", or empty. */
  category: string;
  command: string;
  arg: unknown;
  /** Shown whatever is typed. */
  fixed: boolean;
  /** The matched characters of the title. */
  positions: readonly number[];
  /** The branch of a "switch" row, which has a row menu. */
  branch?: BranchEntry;
}

/** What the picker knows of its repository. */
export interface PickLists {
  /** Null while the list loads. */
  branches: readonly BranchEntry[] | null;
  tags: readonly TagEntry[] | null;
  remotes: readonly string[];
  /** The checked-out branch, or null on a detached HEAD. */
  currentBranch: string | null;
}

/** The picker for the typed text. */
export interface PickView {
  rows: PickRow[];
  /** Shown in place of the list when no row is left. */
  empty: string;
  /** A small line over the list, or null. */
  note: string | null;
}

const ROW_COMMANDS: Partial<Record<PickMode, string>> = {
  switch: 'git.checkoutTo',
  merge: 'git.mergeRef',
  rebase: 'git.rebaseOnto',
  compare: 'git.compareBranchPick',
};

/** The typed text as a branch name: trimmed, each run of white space turned into "-". */
export function typedBranchName(text: string): string {
  return text.trim().replace(/\s+/g, '-');
}

/** The text in the picker's field. */
export function pickPlaceholder(mode: PickMode, request: PickRequest | null, currentBranch: string | null): string {
  switch (mode) {
    case 'switch':
      return 'Switch to a branch, or type a name to create one…';
    case 'merge':
      return `Merge which branch into ${currentBranch ?? 'the current commit'}?`;
    case 'rebase':
      return `Rebase ${currentBranch ?? 'the current branch'} onto which branch?`;
    case 'compare':
      return 'Compare with a branch…';
    case 'delete-branch':
      return 'Delete which branch?';
    case 'local-branch':
      if (request?.command === 'git.renameBranch') return 'Rename which branch?';
      if (request?.command === 'git.setUpstream') return 'Set the upstream of which branch?';
      return 'Push which branch?';
    case 'remote-branch':
      return 'Delete which branch on the remote?';
    case 'tag':
      if (request?.command === 'git.pushTag') return request.remote ? `Push which tag to ${request.remote}?` : 'Push which tag?';
      return 'Delete which tag?';
    case 'upstream':
      return `Which remote branch should "${request?.target ?? ''}" track?`;
    case 'new-name':
      return `New name for "${request?.target ?? ''}"…`;
  }
}

function withRoot(request: PickRequest | null, arg: Record<string, unknown>): Record<string, unknown> {
  return request?.root ? { ...arg, root: request.root } : arg;
}

interface Candidate {
  key: string;
  title: string;
  category?: string;
  command: string;
  arg: unknown;
  fixed?: boolean;
  branch?: BranchEntry;
}

const NONE: readonly number[] = [];

/** The candidates that survive the typed text, in their order. */
function filtered(candidates: readonly Candidate[], query: string, match: Matcher): PickRow[] {
  const rows: PickRow[] = [];
  for (const c of candidates) {
    const positions = c.fixed || query === '' ? NONE : match(query, c.title);
    if (positions === null) continue;
    const row: PickRow = { key: c.key, title: c.title, category: c.category ?? '', command: c.command, arg: c.arg, fixed: c.fixed === true, positions };
    if (c.branch) row.branch = c.branch;
    rows.push(row);
  }
  return rows;
}

function branchCategory(b: BranchEntry): string {
  return b.current ? 'current' : b.remote ? 'remote' : '';
}

/** The four modes of switching, merging, rebasing and comparing. */
function branchModeView(mode: PickMode, lists: PickLists, query: string, match: Matcher): PickView {
  if (lists.branches === null) return { rows: [], empty: 'Loading branches…', note: null };
  const command = ROW_COMMANDS[mode]!;
  const listed = mode === 'merge' || mode === 'rebase' ? lists.branches.filter((b) => !b.current) : lists.branches;
  const candidates: Candidate[] = listed.map((b) => ({
    key: `${b.remote ? 'r' : 'l'}:${b.name}`,
    title: b.name,
    category: branchCategory(b),
    command,
    arg: b.name,
    ...(mode === 'switch' ? { branch: b } : {}),
  }));
  const rows = filtered(candidates, query.trim(), match);
  if (mode === 'switch') {
    const name = typedBranchName(query);
    if (name !== '' && !lists.branches.some((b) => b.name === name)) {
      rows.unshift({
        key: `create:${name}`,
        title: `Create branch "${name}" from here`,
        category: '',
        command: 'git.createBranch',
        arg: name,
        fixed: true,
        positions: [],
      });
    }
  }
  return { rows, empty: 'No matches', note: null };
}

function upstreamCandidates(request: PickRequest | null, lists: PickLists, branches: readonly BranchEntry[]): { candidates: Candidate[]; note: string | null } {
  const command = request?.command ?? 'git.setUpstream';
  const target = request?.target ?? '';
  const upstream = branches.find((b) => !b.remote && b.name === target)?.upstream ?? null;
  const remoteBranches = branches.filter((b) => b.remote);
  const stop: Candidate | null = upstream
    ? { key: 'stop', title: `Stop tracking "${upstream}"`, command, arg: withRoot(request, { name: target, upstream: null }) }
    : null;
  if (remoteBranches.length === 0) {
    const candidates: Candidate[] = [];
    const remote = defaultPushRemote(lists.remotes);
    if (remote !== null) {
      candidates.push({
        key: 'push',
        title: `Push "${target}" to ${remote} and track it`,
        command: 'git.pushBranch',
        arg: withRoot(request, { name: target }),
        fixed: true,
      });
    }
    if (stop) candidates.push({ ...stop, fixed: true });
    return { candidates, note: 'No remote branches yet' };
  }
  const sameName = (b: BranchEntry) => splitRemoteBranch(b.name, lists.remotes)?.branch === target;
  const ordered = [...remoteBranches.filter(sameName), ...remoteBranches.filter((b) => !sameName(b))];
  const candidates: Candidate[] = ordered.map((b) => ({
    key: `u:${b.name}`,
    title: b.name,
    category: b.name === upstream ? 'tracking' : '',
    command,
    arg: withRoot(request, { name: target, upstream: b.name }),
  }));
  if (stop) candidates.unshift(stop);
  return { candidates, note: null };
}

function newNameView(request: PickRequest | null, branches: readonly BranchEntry[], query: string): PickView {
  const target = request?.target ?? '';
  const name = typedBranchName(query);
  if (name === '' || name === target) return { rows: [], empty: `Type a new name for "${target}"`, note: null };
  const lower = name.toLowerCase();
  const taken = branches.find((b) => !b.remote && b.name !== target && b.name.toLowerCase() === lower);
  if (taken) return { rows: [], empty: `A branch named "${taken.name}" already exists.`, note: null };
  const row: PickRow = {
    key: `rename:${name}`,
    title: `Rename "${target}" to "${name}"`,
    category: '',
    command: request?.command ?? 'git.renameBranch',
    arg: withRoot(request, { name: target, to: name }),
    fixed: true,
    positions: [],
  };
  return { rows: [row], empty: '', note: null };
}

function refPickView(mode: PickMode, request: PickRequest | null, lists: PickLists, query: string, match: Matcher): PickView {
  const loaded = lists.branches !== null && (mode !== 'tag' || lists.tags !== null);
  if (!loaded) return { rows: [], empty: 'Loading…', note: null };
  const branches = lists.branches!;
  if (mode === 'new-name') return newNameView(request, branches, query);
  const command = request?.command ?? '';
  const pick = (key: string, name: string, category = ''): Candidate => ({
    key,
    title: name,
    category,
    command,
    arg: withRoot(request, { name }),
  });
  let candidates: Candidate[];
  let emptyText: string;
  let note: string | null = null;
  switch (mode) {
    case 'delete-branch':
      candidates = branches.filter((b) => !b.remote && !b.current).map((b) => pick(`l:${b.name}`, b.name));
      emptyText = 'There is no other branch to delete';
      break;
    case 'local-branch': {
      const local = branches.filter((b) => !b.remote);
      const ordered = [...local.filter((b) => b.current), ...local.filter((b) => !b.current)];
      candidates = ordered.map((b) => pick(`l:${b.name}`, b.name, b.current ? 'current' : ''));
      emptyText = 'This repository has no branches yet';
      break;
    }
    case 'remote-branch':
      candidates = branches.filter((b) => b.remote).map((b) => pick(`r:${b.name}`, b.name));
      emptyText = 'This repository has no remote branches';
      break;
    case 'tag':
      candidates = lists.tags!.map((t) => pick(`t:${t.name}`, t.name));
      emptyText = 'This repository has no tags';
      break;
    default: {
      const up = upstreamCandidates(request, lists, branches);
      candidates = up.candidates;
      note = up.note;
      emptyText = 'No remote branches yet';
    }
  }
  const rows = filtered(candidates, query.trim(), match);
  const empty = rows.length === 0 && candidates.length > 0 ? 'No matches' : emptyText;
  return { rows, empty, note };
}

/** The picker's rows, empty text and note for the typed text. */
export function branchPickView(mode: PickMode, request: PickRequest | null, lists: PickLists, query: string, match: Matcher): PickView {
  return REF_PICK_MODES.has(mode) ? refPickView(mode, request, lists, query, match) : branchModeView(mode, lists, query, match);
}

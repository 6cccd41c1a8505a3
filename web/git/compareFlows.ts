// The user's comparison requests turned into compare tabs and into the graph's
// comparison: the current branch (or a commit) against another branch, a file
// against its last commit, one file of a commit or of a comparison, one row of the
// working-tree list, and the editor's steps through its changes since the last commit.

import { openCompare } from '../compare';
import { appStore } from '../core/store';
import { samePath } from '../core/paths';
import { openPath } from '../documents';
import { editor } from '../editor';
import { fs, type DocumentRecord } from '../files';
import { git, type GraphCommit, type ShownFile } from './api';
import {
  nameOf,
  noSharedHistoryText,
  revisionFileLabel,
  splitName,
  type ChangedFile,
  type DiffFilesResult,
} from './compareTexts';
import { revisionSlot, type CompareOrigin, type EditorChange } from './slots';
import type { RepoStatus, StatusFile } from './status';
import { currentRepo, fileStatus, repoOf, toast } from './store';
import { cleanGitError, nextChangeIndex } from './texts';

export const NO_SHARED_HISTORY_MS = 5_000;
export const DELETED_CONFLICT_MS = 7_000;
export const NO_CHANGES_MS = 1_800;

type Source = Parameters<typeof openCompare>[0];

let compareFrom: CompareOrigin | null = null;

/** Makes the next branch comparison start from this commit of this repository. */
export function setCompareFrom(origin: CompareOrigin | null): void {
  compareFrom = origin;
}

function repoByRoot(root: string): RepoStatus | null {
  return Object.values(appStore.getState().git.repos).find((r) => samePath(r.root, root)) ?? null;
}

/** Compares the current branch (or the commit set with `setCompareFrom`) with a branch, in the graph. */
export async function compareWithBranch(branch: string): Promise<boolean> {
  const origin = compareFrom;
  compareFrom = null;
  const repo = origin ? repoByRoot(origin.root) ?? null : currentRepo();
  const root = origin?.root ?? repo?.root ?? null;
  if (root === null) {
    toast('Open a folder in a git repository', 'info');
    return false;
  }
  let left = origin?.sha ?? 'HEAD';
  let leftName: string | null = left === 'HEAD' ? repo?.branch ?? 'HEAD' : null;
  if (appStore.getState().settings.gitCompareBranch === 'split') {
    const base = await git.mergeBase(root, left, branch).catch(() => null);
    if (base) {
      left = base;
      leftName = splitName(branch);
    } else {
      toast(noSharedHistoryText(branch, leftName), 'info', NO_SHARED_HISTORY_MS);
    }
  }
  let result: DiffFilesResult;
  try {
    result = await git.diffFiles<DiffFilesResult>(root, left, branch);
  } catch (e) {
    toast(cleanGitError(e), 'error');
    return false;
  }
  if (!result.right) return false;
  const openGraph = revisionSlot('openGraph');
  if (openGraph) await openGraph(root);
  appStore.getState().set({
    graphCompare: {
      root,
      first: result.left.sha,
      second: result.right.sha,
      names: { first: leftName ?? '', second: branch },
      result,
    },
  });
  return true;
}

/** The right side of a comparison with the file as the user has it: its tab, its file, or an empty "deleted" text. */
async function currentSide(path: string): Promise<Source> {
  const tab = appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, path));
  if (tab) return { kind: 'tab', docId: tab.id };
  if (await fs.exists(path).catch(() => false)) return { kind: 'file', path };
  return { kind: 'text', label: `${nameOf(path)} (deleted)`, text: '' };
}

/** The file at a revision; a failure counts as absent. */
function shown(path: string, rev: string, rel?: string | null): Promise<ShownFile | null> {
  return git.show(path, rev, rel).catch(() => null);
}

const BINARY = 'This file is binary.';

/** Compares a file with its version in the last commit. */
export async function compareWithHead(path: string): Promise<DocumentRecord | null> {
  const name = nameOf(path);
  let head: ShownFile | null;
  try {
    head = await git.show(path, 'HEAD');
  } catch (e) {
    toast(cleanGitError(e), 'error');
    head = null;
  }
  if (!head) {
    toast(`${name} is not in the last commit.`, 'info');
    return null;
  }
  if (head.binary) {
    toast(`${name} is a binary file.`, 'info');
    return null;
  }
  return openCompare({ kind: 'text', label: `${name} (HEAD)`, text: head.text }, await currentSide(path));
}

/** A row of the working-tree list: the file itself, or the comparison of its change. */
export async function openChange(file: StatusFile, staged: boolean): Promise<unknown> {
  if (file.untracked) return openPath(file.path);
  if (file.conflicted) {
    if (await fs.exists(file.path).catch(() => false)) return openPath(file.path);
    const repo = repoOf(file.path);
    const text = `${nameOf(file.path)} was deleted on one side and is not in the folder. Mark it resolved with + to keep it deleted${repo?.operation ? ', or abort' : ''}.`;
    toast(text, 'info', DELETED_CONFLICT_MS);
    return null;
  }
  return revisionSlot('openChangeCompare')?.(file, staged) ?? null;
}

/** The label of a file at a commit's parent and at the commit. */
function commitLabels(rel: string, short: string): [string, string] {
  const name = nameOf(rel);
  return [`${name} @ ${short}^`, `${name} @ ${short}`];
}

/** One file of a commit's detail: its text before and after the commit. */
export async function openCommitFile(commit: { sha: string; short: string }, file: ChangedFile): Promise<DocumentRecord | null> {
  const [before, after] = await Promise.all([
    file.status === 'A' ? null : shown(file.path, `${commit.sha}^`, file.origRel ?? file.rel),
    file.status === 'D' ? null : shown(file.path, commit.sha, file.rel),
  ]);
  if (before?.binary || after?.binary) {
    toast(BINARY, 'info');
    return null;
  }
  const [leftLabel, rightLabel] = commitLabels(file.rel, commit.short);
  return openCompare(
    { kind: 'text', label: leftLabel, text: before?.text ?? '' },
    { kind: 'text', label: rightLabel, text: after?.text ?? '' },
    { preview: true },
  );
}

/** One file of a comparison result; `right` is null for the working tree. */
export async function openCompareFile(left: GraphCommit, right: GraphCommit | null, file: ChangedFile): Promise<DocumentRecord | null> {
  if (right === null && file.status === 'U' && (await fs.exists(file.path).catch(() => false))) {
    return (await openPath(file.path)) ?? null;
  }
  const [before, after] = await Promise.all([
    file.status === 'A' ? null : shown(file.path, left.sha, file.origRel ?? file.rel),
    right === null || file.status === 'D' ? null : shown(file.path, right.sha, file.rel),
  ]);
  if (before?.binary || after?.binary) {
    toast(BINARY, 'info');
    return null;
  }
  const leftSide: Source = { kind: 'text', label: revisionFileLabel(file.origRel ?? file.rel, left.short), text: before?.text ?? '' };
  const rightSide: Source =
    right === null ? await currentSide(file.path) : { kind: 'text', label: revisionFileLabel(file.rel, right.short), text: after?.text ?? '' };
  return openCompare(leftSide, rightSide, { preview: true });
}

// ---------------------------------------------------------------------------
// What the file commands act on.

/** The non-empty `path` of an object argument. */
export function pathArgument(arg: unknown): string | null {
  if (arg && typeof arg === 'object' && typeof (arg as { path?: unknown }).path === 'string') {
    return (arg as { path: string }).path || null;
  }
  return null;
}

/** The document of a command's context ({docId}) or the active one, with its file and repository. */
export function fileContext(arg?: unknown): { doc: DocumentRecord; path: string; root: string | null } | null {
  const s = appStore.getState();
  const docId = arg && typeof arg === 'object' && typeof (arg as { docId?: unknown }).docId === 'string' ? (arg as { docId: string }).docId : s.activeId;
  const doc = s.docs.find((d) => d.id === docId);
  if (!doc?.path) return null;
  return { doc, path: doc.path, root: repoOf(doc.path)?.root ?? null };
}

/** The file a command acts on: a path text, an object's `path`, else the context's file. */
export function commandPath(arg?: unknown): string | null {
  if (typeof arg === 'string' && arg !== '') return arg;
  return pathArgument(arg) ?? fileContext(arg)?.path ?? null;
}

/** The file lies in a known repository and is not untracked. */
export function fileCommandEnabled(arg?: unknown): boolean {
  const path = commandPath(arg);
  if (!path || !repoOf(path)) return false;
  return fileStatus(path)?.untracked !== true;
}

// ---------------------------------------------------------------------------
// The editor's changes since the last commit.

function activeTextView() {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.kind === 'text' ? editor.view : null;
}

/** The change that covers the cursor line of the active editor. */
export function changeAtCursor(): EditorChange | null {
  const view = activeTextView();
  const markers = revisionSlot('changeMarkers');
  if (!view || !markers) return null;
  const line = view.state.doc.lineAt(view.state.selection.main.head).number;
  return markers.changes(view.state).find((c) => c.firstLine <= line && line <= c.lastLine) ?? null;
}

/** Moves to the next (+1) or previous (-1) change, wrapping, and opens its peek. */
export function gotoChange(direction: 1 | -1): boolean {
  const view = activeTextView();
  const markers = revisionSlot('changeMarkers');
  if (!view || !markers) return false;
  const starts = markers.changes(view.state).map((c) => c.firstLine);
  if (starts.length === 0) {
    toast('No changes since the last commit in this file.', 'info', NO_CHANGES_MS);
    return true;
  }
  const cursor = view.state.doc.lineAt(view.state.selection.main.head).number;
  const line = starts[nextChangeIndex(starts, cursor, direction)];
  const pos = view.state.doc.line(Math.min(line, view.state.doc.lines)).from;
  view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  markers.peek(view, line);
  view.focus();
  return true;
}

/** Opens the peek of the change at the cursor. */
export function peekChange(): boolean {
  const view = activeTextView();
  const change = changeAtCursor();
  const markers = revisionSlot('changeMarkers');
  if (!view || !change || !markers) return false;
  markers.peek(view, change.firstLine);
  return true;
}

/** Reverts the change at the cursor. */
export function revertChange(): boolean {
  const view = activeTextView();
  const change = changeAtCursor();
  const markers = revisionSlot('changeMarkers');
  if (!view || !change || !markers) return false;
  markers.revert(view, change);
  return true;
}

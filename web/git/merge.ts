// Merge tabs: one conflicted file resolved in a tab of its own. A session per tab
// keeps the file's model, the text the Result started from (later the text last
// written) and, while the editors are not mounted, the Result's text and regions.
// Completing writes the Result into the file's text tab and marks the file resolved;
// cancelling or discarding leaves the file and git as they were.

import { EditorView } from '@codemirror/view';
import { create } from 'zustand';
import { ask } from '../core/dialogs';
import { baseName, pathKey, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { closeDocument, openPath } from '../documents';
import { editor, type ConflictChoice } from '../editor';
import { fs, newDocId, type DocumentRecord } from '../files';
import { git } from './api';
import {
  choiceLines,
  completedText,
  conflictAtLine,
  conflictState,
  conflictToward,
  mergeResultRegions,
  mergeTabName,
  mergeViewBlocked,
  normalizeBreaks,
  parseMergeText,
  regionLineRangesBy,
  replaceRegion,
  type ConflictState,
  type LineRange,
  type MergeModel,
  type Region,
} from './mergeModel';
import { regionsField, setRegions } from './mergeRegions';
import { resolveConflicts } from './resolve';
import type { RepoStatus } from './status';
import { refreshGit, repoOf, toast } from './store';
import { cleanGitError } from './texts';

export { MERGE_VIEW_MAX, mergeViewBlocked, acceptTip, completedText } from './mergeModel';

export interface MergeSession {
  path: string;
  source: string;
  model: MergeModel;
  result: EditorView | null;
  kept: { text: string; regions: readonly Region[] } | null;
  reveal: ((index: number) => void) | null;
  /** The live Result's region states, as its marks have them. */
  states: (() => ConflictState[]) | null;
}

export interface MergeTabState {
  states: ConflictState[];
  left: number;
  showBase: boolean;
}

export const useMerge = create<{ tabs: Record<string, MergeTabState> }>()(() => ({ tabs: {} }));

const sessions = new Map<string, MergeSession>();
const completing = new Set<string>();

export const OPEN_BLOCKED_MS = 5_000;
export const COMPLETED_MS = 6_000;
export const NO_LONGER_MS = 6_000;
export const NO_CONFLICT_AT_CURSOR_MS = 2_500;

export function mergeSession(id: string): MergeSession | undefined {
  return sessions.get(id);
}

function patchTab(id: string, patch: Partial<MergeTabState>): void {
  useMerge.setState((s) => {
    const tab = s.tabs[id];
    return tab ? { tabs: { ...s.tabs, [id]: { ...tab, ...patch } } } : s;
  });
}

function docById(id: string): DocumentRecord | undefined {
  return appStore.getState().docs.find((d) => d.id === id);
}

/** The active tab when it is a merge tab. */
export function activeMergeTab(): DocumentRecord | null {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.kind === 'merge' ? doc : null;
}

/** The text tab of a file, if open. */
function textTabOf(path: string): DocumentRecord | undefined {
  return appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, path));
}

/** The file's text as the user has it: its open tab's, else the disk's; line breaks as "\n". */
async function currentText(path: string): Promise<string> {
  const tab = textTabOf(path);
  if (tab && editor.stateOf(tab.id)) return normalizeBreaks(editor.textOf(tab.id));
  const file = await fs.readText(path);
  return normalizeBreaks(file.content);
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Opens the file in a merge tab (or shows the one it has); answers the tab, or null when refused. */
export async function openMergeView(path: string): Promise<DocumentRecord | null> {
  const open = appStore.getState().docs.find((d) => d.kind === 'merge' && samePath(d.merge?.path, path));
  if (open) {
    appStore.getState().setActive(open.id);
    return open;
  }
  const name = baseName(path);
  let text: string;
  try {
    text = await currentText(path);
  } catch (e) {
    toast(`Can't open ${name} in the merge view: ${errorText(e)}`, 'error');
    return null;
  }
  const blocked = mergeViewBlocked(text);
  if (blocked) {
    toast(blocked, 'info', OPEN_BLOCKED_MS);
    return null;
  }
  // Another open may have finished while the file was read.
  const again = appStore.getState().docs.find((d) => d.kind === 'merge' && samePath(d.merge?.path, path));
  if (again) {
    appStore.getState().setActive(again.id);
    return again;
  }
  const model = parseMergeText(text);
  const doc: DocumentRecord = {
    id: newDocId(),
    kind: 'merge',
    path: null,
    name: mergeTabName(path),
    dirty: false,
    encoding: '',
    bom: false,
    eol: 'LF',
    language: 'Merge',
    readonly: false,
    modifiedMs: 0,
    merge: { path },
  };
  sessions.set(doc.id, { path, source: model.result, model, result: null, kept: null, reveal: null, states: null });
  useMerge.setState((s) => ({
    tabs: { ...s.tabs, [doc.id]: { states: model.conflicts.map(() => 'unresolved'), left: model.conflicts.length, showBase: false } },
  }));
  appStore.getState().addDoc(doc, true);
  return doc;
}

/** The Result's text and regions to mount with: the kept ones, else the file's. */
export function resultStart(id: string): { text: string; regions: readonly Region[] } | null {
  const session = sessions.get(id);
  if (!session) return null;
  return session.kept ?? { text: session.model.result, regions: mergeResultRegions(session.model) };
}

export function attachResult(id: string, view: EditorView, reveal: (index: number) => void, states?: () => ConflictState[]): void {
  const session = sessions.get(id);
  if (!session) return;
  session.result = view;
  session.reveal = reveal;
  session.states = states ?? null;
  session.kept = null;
}

export function detachResult(id: string): void {
  const session = sessions.get(id);
  if (!session || !session.result) return;
  session.kept = { text: session.result.state.doc.toString(), regions: session.result.state.field(regionsField) };
  session.result = null;
  session.reveal = null;
  session.states = null;
}

/** The Result's text and regions now. */
function resultNow(session: MergeSession): { text: () => string; length: number; slice: (r: Region) => string; regions: readonly Region[] } {
  const view = session.result;
  if (view) {
    const doc = view.state.doc;
    return { text: () => doc.toString(), length: doc.length, slice: (r) => doc.sliceString(r.from, r.to), regions: view.state.field(regionsField) };
  }
  const kept = session.kept ?? { text: session.model.result, regions: mergeResultRegions(session.model) };
  return { text: () => kept.text, length: kept.text.length, slice: (r) => kept.text.slice(r.from, r.to), regions: kept.regions };
}

/** The states of the regions of a Result. */
export function regionStates(session: MergeSession): ConflictState[] {
  if (session.result && session.states) return session.states();
  const now = resultNow(session);
  return now.regions.map((r, i) => conflictState(now.slice(r), session.model.conflicts[i]));
}

/** Brings the tab's states, count and unsaved mark up to the Result. */
export function syncMerge(id: string): void {
  const session = sessions.get(id);
  const tab = useMerge.getState().tabs[id];
  if (!session || !tab) return;
  const states = regionStates(session);
  const left = states.filter((s) => s === 'unresolved').length;
  if (left !== tab.left || states.some((s, i) => s !== tab.states[i])) patchTab(id, { states, left });
  const now = resultNow(session);
  const dirty = now.length !== session.source.length || now.text() !== session.source;
  const doc = docById(id);
  if (doc && doc.dirty !== dirty) appStore.getState().updateDoc(id, { dirty });
}

export function toggleMergeBase(id: string): void {
  const tab = useMerge.getState().tabs[id];
  if (tab && sessions.get(id)?.model.base !== null) patchTab(id, { showBase: !tab.showBase });
}

function writeRegion(id: string, index: number, lines: readonly string[]): boolean {
  const session = sessions.get(id);
  const view = session?.result;
  if (!session || !view || !session.model.conflicts[index]) return false;
  const regions = view.state.field(regionsField);
  const region = regions[index];
  if (!region) return false;
  const doc = view.state.doc;
  const edit = replaceRegion({ length: doc.length, charAt: (pos) => doc.sliceString(pos, pos + 1) }, region, lines);
  const delta = edit.insert.length - (edit.to - edit.from);
  const next = regions.map((r, j) => {
    if (j === index) return edit.region;
    if (j < index) return r.to > edit.from ? { from: Math.min(r.from, edit.from), to: edit.from } : r;
    return { from: r.from + delta, to: r.to + delta };
  });
  // The Result's update listener brings the states and the unsaved mark up to the edit.
  view.dispatch({ changes: { from: edit.from, to: edit.to, insert: edit.insert }, effects: setRegions.of(next), userEvent: 'input.merge' });
  return true;
}

/** Writes a side (or both) into the conflict's region. */
export function acceptInMerge(id: string, index: number, choice: ConflictChoice): boolean {
  const conflict = sessions.get(id)?.model.conflicts[index];
  return conflict ? writeRegion(id, index, choiceLines(conflict, choice)) : false;
}

/** Puts the conflict's original lines back, markers included. */
export function resetMergeConflict(id: string, index: number): boolean {
  const conflict = sessions.get(id)?.model.conflicts[index];
  return conflict ? writeRegion(id, index, conflict.block) : false;
}

/** The region ranges of the live Result as whole lines. */
export function resultLineRanges(view: EditorView): LineRange[] {
  const doc = view.state.doc;
  return regionLineRangesBy((pos) => {
    const line = doc.lineAt(pos);
    return [line.number - 1, line.from];
  }, view.state.field(regionsField));
}

function cursorLine(view: EditorView): number {
  return view.state.doc.lineAt(view.state.selection.main.head).number - 1;
}

/** The conflict at or after the Result's cursor, or -1. */
export function mergeConflictAtCursor(id: string): number {
  const view = sessions.get(id)?.result;
  if (!view) return -1;
  return conflictAtLine(resultLineRanges(view), cursorLine(view));
}

/** Goes to the next (+1) or previous (-1) conflict of the Result, wrapping. */
export function gotoMergeConflict(id: string, direction: 1 | -1): boolean {
  const session = sessions.get(id);
  const view = session?.result;
  if (!session || !view) return false;
  const index = conflictToward(resultLineRanges(view), cursorLine(view), direction);
  if (index < 0) return false;
  session.reveal?.(index);
  return true;
}

/** Puts the Result's cursor at a conflict and scrolls it to the top. */
export function revealConflict(view: EditorView, index: number): void {
  const region = view.state.field(regionsField)[index];
  if (!region) return;
  view.dispatch({ selection: { anchor: region.from }, effects: EditorView.scrollIntoView(region.from, { y: 'start', yMargin: 36 }) });
  view.focus();
}

export function isCompletingMerge(path: string): boolean {
  return completing.has(pathKey(path));
}

async function freshStatus(path: string): Promise<RepoStatus | null> {
  const repo = repoOf(path);
  if (!repo) return null;
  return git.status<RepoStatus>(repo.root).catch(() => null);
}

/** Writes the Result into the file's tab, saves it and marks the file resolved; true when done. */
export async function completeMerge(id: string): Promise<boolean> {
  const session = sessions.get(id);
  if (!session) return false;
  const { path } = session;
  const name = baseName(path);
  const result = resultNow(session).text();

  const status = await freshStatus(path);
  const conflicted = status?.files.filter((f) => f.conflicted) ?? [];
  if (!status || !conflicted.some((f) => samePath(f.path, path))) {
    toast(`${name} is no longer in conflict. The merge view was not applied.`, 'warning', NO_LONGER_MS);
    return false;
  }
  let now: string;
  try {
    now = await currentText(path);
  } catch (e) {
    toast(`Can't read ${name}: ${errorText(e)}`, 'error');
    return false;
  }
  if (now !== session.source) {
    const replace = await ask(
      `${name} changed since the merge view was opened`,
      'The file has other text now than the merge view started from. Replacing it with the Result drops those changes.',
      [
        { label: 'Replace with Result', kind: 'danger', value: true },
        { label: 'Cancel', default: true, cancel: true, value: false },
      ],
      false,
    );
    if (!replace) return false;
  }

  const key = pathKey(path);
  completing.add(key);
  try {
    let tab: DocumentRecord | null | undefined = textTabOf(path);
    if (!tab) tab = await openPath(path, { activate: false, noLimit: true });
    if (!tab || tab.kind !== 'text') {
      toast(`Can't open ${name} to save the merge result.`, 'error');
      return false;
    }
    if (normalizeBreaks(editor.textOf(tab.id)) !== result) editor.replaceAll(tab.id, result);
    session.source = result;
    syncMerge(id);
    let resolved: boolean;
    try {
      resolved = await resolveConflicts(status.root, [path]);
    } catch (e) {
      toast(cleanGitError(e), 'error', 12_000);
      resolved = false;
    }
    if (!resolved) return false;
  } finally {
    completing.delete(key);
  }
  await closeDocument(id, true);
  refreshGit(0);
  toast(completedText(name, conflicted.length - 1), 'success', COMPLETED_MS);
  return true;
}

/** Closes the merge tab, asking first when the Result has changes. */
export async function cancelMerge(id: string): Promise<boolean> {
  const session = sessions.get(id);
  const doc = docById(id);
  if (!session || !doc) return false;
  if (doc.dirty) {
    const discard = await ask(
      `Discard the merge result for ${baseName(session.path)}?`,
      'What you resolved and typed in the Result is lost. The file itself is not changed: its conflicts are as they were.',
      [
        { label: 'Discard', kind: 'danger', value: true },
        { label: 'Keep Editing', default: true, cancel: true, value: false },
      ],
      false,
    );
    if (!discard) return false;
  }
  return closeDocument(id, true);
}

/** Before a merge tab closes: true when it may close. */
export async function askCloseMerge(id: string): Promise<boolean> {
  const session = sessions.get(id);
  const doc = docById(id);
  if (!session || !doc || !doc.dirty) return true;
  appStore.getState().setActive(id);
  const answer = await ask(
    `Complete the merge of ${baseName(session.path)}?`,
    'The Result has changes that are not in the file yet. Complete Merge saves them into the file and marks it resolved; Discard closes the merge view and leaves the file as it is.',
    [
      { label: 'Complete Merge', kind: 'primary', value: 'complete' as const },
      { label: 'Discard', kind: 'danger', value: 'discard' as const },
      { label: 'Cancel', default: true, cancel: true, value: 'cancel' as const },
    ],
    'cancel' as const,
  );
  if (answer === 'cancel') return false;
  if (answer === 'complete') return completeMerge(id);
  appStore.getState().updateDoc(id, { dirty: false });
  return true;
}

export function disposeMerge(id: string): void {
  sessions.delete(id);
  useMerge.setState((s) => {
    if (!(id in s.tabs)) return s;
    const tabs = { ...s.tabs };
    delete tabs[id];
    return { tabs };
  });
}

/** The info notice when a conflict command finds nothing at the Result's cursor. */
export function noConflictAtCursor(): void {
  toast('There is no conflict at or after the cursor in the Result.', 'info', NO_CONFLICT_AT_CURSOR_MS);
}

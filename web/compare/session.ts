// The compare sessions: one per compare tab, kept in the store `useDiff` from the tab's
// opening until it closes. The operations here load, save, reload and swap the sides;
// the view registers its side editors so that saving reads what the user typed.

import { goToNextChunk, goToPreviousChunk } from '@codemirror/merge';
import type { EditorView } from '@codemirror/view';
import { create } from 'zustand';
import { baseName, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { askDialog } from '../core/dialogs';
import { checkExternalChanges, closeDocument, type CompareSession } from '../documents';
import { fs, newDocId, type DocumentRecord } from '../files';
import {
  compareTitle,
  distinctLabels,
  failureText,
  joinEol,
  loadSide,
  tabById,
  tabLabel,
  type DiffSide,
  type DiffSource,
} from './sides';

export type SideName = 'left' | 'right';

export interface DiffSession {
  left: DiffSide;
  right: DiffSide;
  inline: boolean;
  /** Unchanged stretches folded. */
  collapse: boolean;
  /** Raised whenever the sides are replaced: the view rebuilds its editors. */
  version: number;
  /** The marker of a comparison that git made. */
  git?: unknown;
  swapped: boolean;
}

export interface DiffState {
  sessions: Record<string, DiffSession>;
  /** The file remembered by "Select for Compare". */
  selected: string | null;
}

export const useDiff = create<DiffState>()(() => ({ sessions: {}, selected: null }));

export const IDENTICAL_MS = 3_000;
export const SAVED_MS = 1_500;
export const RELOADED_MS = 2_000;
export const SELECTED_MS = 4_000;

/** The side editors of each compare tab, and the one that change navigation uses. */
export const diffViews = new Map<string, Partial<Record<SideName, EditorView>>>();
export const changeViews = new Map<string, EditorView>();

// A git comparison reloads from the repository; the git feature installs how.
let gitReload: ((tabId: string, quiet: boolean) => Promise<unknown>) | null = null;
export function setGitReload(reload: ((tabId: string, quiet: boolean) => Promise<unknown>) | null): void {
  gitReload = reload;
}

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error' = 'info', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

export function diffOf(tabId: string): DiffSession | undefined {
  return useDiff.getState().sessions[tabId];
}

/** Merges fn(session) into the tab's session. */
export function patchDiff(tabId: string, fn: (session: DiffSession) => Partial<DiffSession>): void {
  useDiff.setState((s) => {
    const session = s.sessions[tabId];
    if (!session) return s;
    return { sessions: { ...s.sessions, [tabId]: { ...session, ...fn(session) } } };
  });
}

function patchSide(tabId: string, which: SideName, patch: Partial<DiffSide>): void {
  patchDiff(tabId, (s) => ({ [which]: { ...s[which], ...patch } }) as Partial<DiffSession>);
}

function syncDirty(tabId: string): void {
  const session = diffOf(tabId);
  if (!session || !tabById(tabId)) return;
  const dirty = session.left.dirty || session.right.dirty;
  if (tabById(tabId)!.dirty !== dirty) appStore.getState().updateDoc(tabId, { dirty });
}

/** The text a side's editor holds now, else the session's. */
export function sideText(tabId: string, which: SideName): string {
  const view = diffViews.get(tabId)?.[which];
  return view ? view.state.doc.toString() : (diffOf(tabId)?.[which].text ?? '');
}

/** The first edit of a side makes it, and its tab, dirty. */
export function markSideEdited(tabId: string, which: SideName): void {
  const session = diffOf(tabId);
  if (!session || session[which].dirty) return;
  patchSide(tabId, which, { dirty: true });
  syncDirty(tabId);
}

/** Keeps the edited texts in the session before the editors are rebuilt. */
export function captureSideTexts(tabId: string): void {
  const session = diffOf(tabId);
  if (!session) return;
  for (const which of ['left', 'right'] as const) {
    const view = diffViews.get(tabId)?.[which];
    if (view && session[which].dirty) patchSide(tabId, which, { text: view.state.doc.toString() });
  }
}

export interface OpenCompareOptions {
  preview?: boolean;
  git?: unknown;
}

/** Opens a compare tab of the two sources; null when a side cannot be loaded. */
export async function openCompare(left: DiffSource, right: DiffSource, options: OpenCompareOptions = {}): Promise<DocumentRecord | null> {
  let a: DiffSide;
  let b: DiffSide;
  try {
    [a, b] = await Promise.all([loadSide(left), loadSide(right)]);
  } catch (error) {
    toast(`Can't compare: ${failureText(error)}`, 'error');
    return null;
  }
  [a, b] = distinctLabels(a, b);
  if (options.preview) {
    const victim = appStore.getState().docs.find((d) => d.kind === 'diff' && d.preview && !d.dirty);
    if (victim) await closeDocument(victim.id, true, false);
  }
  const id = newDocId();
  const record: DocumentRecord = {
    id,
    kind: 'diff',
    path: null,
    name: compareTitle(a, b),
    dirty: false,
    encoding: '',
    bom: false,
    eol: 'LF',
    language: 'Compare',
    readonly: false,
    modifiedMs: 0,
    ...(options.preview ? { preview: true } : {}),
  };
  const session: DiffSession = { left: a, right: b, inline: false, collapse: true, version: 0, swapped: false };
  if (options.git !== undefined) session.git = options.git;
  useDiff.setState((s) => ({ sessions: { ...s.sessions, [id]: session } }));
  appStore.getState().addDoc(record);
  if (a.text === b.text) toast('The two are identical.', 'info', IDENTICAL_MS);
  return record;
}

/** Saves the edited file sides (or only one); true when all of them were saved. */
export async function saveDiff(tabId: string, only?: SideName): Promise<boolean> {
  let ok = true;
  for (const which of ['left', 'right'] as const) {
    const side = diffOf(tabId)?.[which];
    if (!side || !side.dirty || !side.path || !side.editable || (only && only !== which)) continue;
    const stat = await fs.stat(side.path).catch(() => null);
    if (stat && stat.modifiedMs > side.modifiedMs) {
      const overwrite = await askDialog(
        `${side.label} changed on disk`,
        'The file was modified since it was loaded into this comparison. Overwrite it with the text here?',
        'Overwrite',
        'danger',
      );
      if (!overwrite) {
        ok = false;
        continue;
      }
    }
    const text = sideText(tabId, which);
    try {
      const saved = await fs.writeText(side.path, joinEol(text, side.eol), { encoding: side.encoding, bom: side.bom });
      patchSide(tabId, which, { text, dirty: false, modifiedMs: saved.modifiedMs });
    } catch (error) {
      toast(`Could not save ${side.label}: ${failureText(error)}`, 'error');
      ok = false;
    }
  }
  syncDirty(tabId);
  if (ok) {
    toast('Saved', 'success', SAVED_MS);
    void checkExternalChanges();
  }
  return ok;
}

async function reloadSide(side: DiffSide): Promise<DiffSide> {
  if (side.source.kind === 'tab' && !tabById(side.source.docId)) return side;
  const fresh = await loadSide(side.source);
  return side.source.kind === 'file' ? { ...fresh, label: side.label } : fresh;
}

async function reload(tabId: string, quiet: boolean): Promise<void> {
  const session = diffOf(tabId);
  if (!session) return;
  if (session.git !== undefined && gitReload) {
    await gitReload(tabId, quiet);
    return;
  }
  let left: DiffSide;
  let right: DiffSide;
  try {
    [left, right] = await Promise.all([reloadSide(session.left), reloadSide(session.right)]);
  } catch (error) {
    if (!quiet) toast(`Can't reload: ${failureText(error)}`, 'error');
    return;
  }
  if (!diffOf(tabId)) return;
  patchDiff(tabId, (s) => ({ left, right, version: s.version + 1 }));
  syncDirty(tabId);
  if (!quiet) toast(left.text === right.text ? 'Reloaded: the two are identical.' : 'Reloaded', 'info', RELOADED_MS);
}

/** Both sides again from their sources. */
export function reloadDiff(tabId: string): Promise<void> {
  return reload(tabId, false);
}

/** reloadDiff without any message. */
export function refreshDiff(tabId: string): Promise<void> {
  return reload(tabId, true);
}

/** Exchanges the sides. */
export function swapDiff(tabId: string): void {
  const session = diffOf(tabId);
  if (!session) return;
  patchDiff(tabId, (s) => ({ left: s.right, right: s.left, version: s.version + 1, swapped: !s.swapped }));
  appStore.getState().updateDoc(tabId, { name: compareTitle(session.right, session.left) });
}

/** Forgets the session of a closed compare tab. */
export function disposeDiff(tabId: string): void {
  diffViews.delete(tabId);
  changeViews.delete(tabId);
  useDiff.setState((s) => {
    if (!s.sessions[tabId]) return s;
    const sessions = { ...s.sessions };
    delete sessions[tabId];
    return { sessions };
  });
}

/** The next (+1) or previous (-1) change in the tab's navigation editor. */
export function stepChange(tabId: string, direction: 1 | -1): boolean {
  const view = changeViews.get(tabId);
  if (!view) return false;
  (direction > 0 ? goToNextChunk : goToPreviousChunk)(view);
  view.focus();
  return true;
}

/** A side whose source is the tab follows the tab's name and unsaved state. */
export function relabelTabSides(docId: string, name: string, dirty: boolean): void {
  const { sessions } = useDiff.getState();
  for (const [tabId, session] of Object.entries(sessions)) {
    let changed = false;
    const relabel = (side: DiffSide): DiffSide => {
      if (side.source.kind !== 'tab' || side.source.docId !== docId) return side;
      const label = tabLabel(name, dirty);
      if (label === side.label) return side;
      changed = true;
      return { ...side, label };
    };
    const left = relabel(session.left);
    const right = relabel(session.right);
    if (!changed) continue;
    patchDiff(tabId, () => ({ left, right }));
    appStore.getState().updateDoc(tabId, { name: compareTitle(left, right) });
  }
}

export function selectForCompare(path: string): void {
  useDiff.setState({ selected: path });
  toast(`${baseName(path)} is selected for compare. Right-click another file and choose Compare with Selected.`, 'info', SELECTED_MS);
}

export function compareCandidate(): string | null {
  return useDiff.getState().selected;
}

/** Compares the remembered file (left) with the path (right). */
export async function compareWithSelected(path: string): Promise<DocumentRecord | null> {
  const selected = compareCandidate();
  if (!selected || samePath(selected, path)) return null;
  return openCompare({ kind: 'file', path: selected }, { kind: 'file', path });
}

/** The sessions as the documents' external-change check sees them. */
export function compareSessions(): CompareSession[] {
  return Object.entries(useDiff.getState().sessions).map(([tabId, session]) => ({
    tabId,
    fromGit: session.git !== undefined,
    reload: () => refreshDiff(tabId),
    sides: (['left', 'right'] as const).map((which) => {
      const side = session[which];
      return {
        ...(side.source.kind === 'tab' ? { tabId: side.source.docId } : {}),
        path: side.path,
        isFile: side.source.kind === 'file',
        dirty: side.dirty,
        modifiedMs: side.modifiedMs,
        setModified: (ms: number) => patchSide(tabId, which, { modifiedMs: ms }),
      };
    }),
  }));
}

// Line actions of a git compare tab: stage, unstage or discard the change at the
// cursor, one change's bar, or the selected lines. The texts on screen must be the
// texts on disk (saved first when needed); they travel as fingerprints with the
// picked ranges, and a stale answer reloads the tab and tells the user.

import { getChunks, getOriginalDoc } from '@codemirror/merge';
import type { Text } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { baseName, samePath } from '../../core/paths';
import { ask } from '../../core/dialogs';
import { appStore } from '../../core/store';
import { diffOf, diffViews, saveDiff, sideText, type DiffSession } from '../../compare';
import { revertDocument, saveDocument } from '../../documents';
import { editor } from '../../editor';
import { git, type LinePick } from '../api';
import type { RepoStatus } from '../status';
import { refreshGit, run, setBusy, toast } from '../store';
import { cleanGitError } from '../texts';
import { textFingerprint } from './fingerprint';
import { changeAtCursor as chunkAtCursor, discardQuestion, hunksOf, picksForSelection, selectionLines, type ChunkRange } from './picks';
import { gitInfoOf, refreshChangeTabs, reloadChange, type GitCompareInfo } from './sessions';

/** The marker that stale refusals of the back end carry. */
export const STALE = 'ombrix-stale';

export type LineMode = 'stage' | 'unstage' | 'discard';
export type ActionKind = 'change' | 'lines';

export const BUSY_TEXTS: Record<LineMode, string> = { stage: 'Staging…', unstage: 'Unstaging…', discard: 'Discarding…' };
export const STALE_MS = 8_000;
export const BOTH_EDITED_MS = 7_000;
export const ERROR_MS = 12_000;

let applyRunning = false;

/** "{name} changed since this comparison was loaded. …" */
export function staleMessage(name: string): string {
  return `${name} changed since this comparison was loaded. It was reloaded: check the change and try again.`;
}

/** Line actions are offered: the file is whole-file only, or neither side is UTF-16. */
export function linesPickable(session: DiffSession): boolean {
  if (gitInfoOf(session)?.whole) return true;
  return ![session.left, session.right].some((side) => side.encoding.toUpperCase().startsWith('UTF-16'));
}

/** Unstaging fits a staged compare, staging and discarding a changes compare. */
export function fits(info: GitCompareInfo, mode: LineMode): boolean {
  return (mode === 'unstage') === info.staged;
}

interface Context {
  session: DiffSession;
  info: GitCompareInfo;
  view: EditorView;
  chunks: readonly ChunkRange[];
  left: Text;
  hunks: LinePick[];
}

function contextOf(tabId: string): Context | null {
  const session = diffOf(tabId);
  const info = gitInfoOf(session);
  const views = diffViews.get(tabId);
  const view = views?.right;
  if (!session || !info || session.swapped || !view || !linesPickable(session)) return null;
  const found = getChunks(view.state);
  if (!found) return null;
  const left = views.left ? views.left.state.doc : getOriginalDoc(view.state);
  return { session, info, view, chunks: found.chunks, left, hunks: hunksOf(found.chunks, left, view.state.doc) };
}

function cursorChange(context: Context): number {
  const { state } = context.view;
  const head = state.selection.main.head;
  return chunkAtCursor(context.chunks, context.hunks, head, state.doc.lineAt(head).number, state.doc.lines);
}

function selectionPicks(context: Context): LinePick[] {
  if (context.info.whole) return [];
  const { state } = context.view;
  const { from, to } = state.selection.main;
  const { first, last } = selectionLines(state.doc, from, to);
  return picksForSelection(context.hunks, first, last, state.doc.lines);
}

/** The picks of the selection in the tab's right side (empty when none). */
export function selectedLines(tabId: string): LinePick[] {
  const context = contextOf(tabId);
  return context ? selectionPicks(context) : [];
}

function ready(tabId: string, mode: LineMode): Context | null {
  const context = contextOf(tabId);
  if (!context || !fits(context.info, mode) || applyRunning || appStore.getState().git.busy !== null) return null;
  return context;
}

/** Whether the action can run now in the tab. */
export function canApply(tabId: string, mode: LineMode, kind: ActionKind): boolean {
  const context = ready(tabId, mode);
  if (!context) return false;
  return kind === 'change' ? cursorChange(context) >= 0 : selectionPicks(context).length > 0;
}

/** Acts on one change (by index, else the one at the cursor); true when done. */
export async function applyChange(tabId: string, mode: LineMode, index?: number): Promise<boolean> {
  const context = ready(tabId, mode);
  if (!context) return false;
  const hunk = context.hunks[index ?? cursorChange(context)];
  if (!hunk) return false;
  if (context.info.whole) return applyWholeFile(context.info, mode);
  return applyPicks(tabId, mode, [hunk], 'change');
}

/** Acts on the selected lines; true when done. */
export async function applySelection(tabId: string, mode: LineMode): Promise<boolean> {
  const context = ready(tabId, mode);
  if (!context) return false;
  const picks = selectionPicks(context);
  if (picks.length === 0) return false;
  return applyPicks(tabId, mode, picks, 'lines');
}

async function applyWholeFile(info: GitCompareInfo, mode: LineMode): Promise<boolean> {
  applyRunning = true;
  try {
    if (mode === 'stage') return (await run(BUSY_TEXTS.stage, () => git.stage(info.root, [info.path]).then(() => true))) === true;
    if (mode === 'unstage') return (await run(BUSY_TEXTS.unstage, () => git.unstage(info.root, [info.path]).then(() => true))) === true;
    const status = await git.status<RepoStatus>(info.root).catch(() => null);
    const file = status?.files.find((f) => samePath(f.path, info.path));
    if (!file) return false;
    const name = baseName(info.path);
    const yes = await ask(
      'Discard this change?',
      `The changes to ${name} are discarded and the file goes back to ${info.base === 'staged' ? 'the staged version' : 'the last commit'}.`,
      [
        { label: 'Discard Change', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!yes) return false;
    return (await run(BUSY_TEXTS.discard, () => git.discard(info.root, [file.path]).then(() => true))) === true;
  } finally {
    applyRunning = false;
  }
}

function openTabOf(path: string) {
  return appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, path));
}

/** Sends the picks of one tab; true when git took them. */
export async function applyPicks(tabId: string, mode: LineMode, picks: LinePick[], kind: ActionKind): Promise<boolean> {
  const session = diffOf(tabId);
  const info = gitInfoOf(session);
  if (!session || !info) return false;
  applyRunning = true;
  try {
    return await sendPicks(tabId, session, info, mode, picks, kind);
  } finally {
    applyRunning = false;
  }
}

async function sendPicks(tabId: string, session: DiffSession, info: GitCompareInfo, mode: LineMode, picks: LinePick[], kind: ActionKind): Promise<boolean> {
  const name = baseName(info.path);
  const stale = async (): Promise<false> => {
    await reloadChange(tabId, { announce: false });
    toast(staleMessage(name), 'warning', STALE_MS);
    return false;
  };
  let saveTab: string | null = null;
  let saveSide = false;
  if (mode !== 'unstage') {
    const tab = openTabOf(info.path);
    const rightIsTab = tab !== undefined && session.right.source.kind === 'tab' && session.right.source.docId === tab.id;
    if (rightIsTab && tab && editor.textOf(tab.id) !== sideText(tabId, 'right')) return stale();
    if (!rightIsTab && tab?.dirty) {
      if (session.right.dirty) {
        toast(`${name} has unsaved changes in its tab and in this comparison. Save one of them first.`, 'warning', BOTH_EDITED_MS);
        return false;
      }
      return stale();
    }
    if (rightIsTab && tab?.dirty) saveTab = tab.id;
    else if (session.right.dirty) saveSide = true;
  }
  if (mode === 'discard') {
    const base = info.base === 'staged' ? 'the staged version' : 'the last commit';
    let message = discardQuestion(picks, name, base);
    if (saveTab || saveSide) message += `\n\n${name} has unsaved changes; they are saved first.`;
    const yes = await ask(
      kind === 'change' ? 'Discard this change?' : 'Discard the selected lines?',
      message,
      [
        { label: kind === 'change' ? 'Discard Change' : 'Discard Lines', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!yes) return false;
  }
  if (saveTab) {
    if (!(await saveDocument(saveTab))) return false;
    if (editor.textOf(saveTab) !== sideText(tabId, 'right')) return stale();
  } else if (saveSide && !(await saveDiff(tabId, 'right'))) return false;

  const now = diffOf(tabId) ?? session;
  const expect = {
    left: textFingerprint(sideText(tabId, 'left')),
    right: textFingerprint(sideText(tabId, 'right')),
    encoding: mode === 'unstage' ? null : now.right.encoding || null,
  };
  setBusy(BUSY_TEXTS[mode]);
  let failure: unknown = null;
  try {
    await git.applyLines(info.root, info.path, mode, picks, expect, info.staged ? (info.origPath ?? null) : null);
  } catch (error) {
    failure = error;
  } finally {
    setBusy(null);
    refreshGit(0);
  }
  if (failure !== null) {
    const text = String(failure instanceof Error ? failure.message : failure);
    if (text.includes(STALE)) return stale();
    toast(cleanGitError(failure), 'error', ERROR_MS);
    await reloadChange(tabId, { announce: false });
    return false;
  }
  if (mode === 'discard') {
    const tab = openTabOf(info.path);
    if (tab) await revertDocument(tab.id, { confirm: false, silent: true });
  }
  await refreshChangeTabs({ root: info.root, path: info.path });
  return true;
}

// The conflict commands of a text editor, on the editor's conflict blocks: taking one
// side (or both) at the block under the cursor or in every block, and going to the next
// or previous block.

import type { EditorView } from '@codemirror/view';
import { appStore } from '../core/store';
import {
  conflictsOf,
  editor,
  gotoConflict,
  resolveAllConflicts,
  resolveConflict,
  type ConflictBlock,
  type ConflictChoice,
} from '../editor';
import { toast } from './store';

export const NO_CONFLICTS_MS = 1_800;

/** The conflict blocks of an editor's text, as its conflict bars show them. */
export function editorConflicts(view: EditorView): readonly ConflictBlock[] {
  return conflictsOf(view.state);
}

/** The active tab's editor when the active tab is a text. */
export function activeTextEditor(): EditorView | null {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.kind === 'text' ? editor.view : null;
}

/** Takes a side at the block under the cursor; false when the cursor is in no block. */
export function acceptAtCursor(view: EditorView, choice: ConflictChoice): boolean {
  const line = view.state.doc.lineAt(view.state.selection.main.head).number - 1;
  const block = editorConflicts(view).find((b) => b.start <= line && line <= b.end);
  if (!block) return false;
  resolveConflict(view, block, choice);
  return true;
}

/** Takes a side in every block. */
export function acceptAll(view: EditorView, choice: 'current' | 'incoming'): void {
  resolveAllConflicts(view, choice);
}

/** Puts the cursor on the next (+1) or previous (-1) block's first line, wrapping. */
export function gotoTextConflict(view: EditorView, direction: 1 | -1): boolean {
  return gotoConflict(view, direction);
}

/** Runs an action on the active text editor when it holds conflicts; false without a text editor. */
export function conflictCommandGuard(action: (view: EditorView) => void): boolean {
  const view = activeTextEditor();
  if (!view) return false;
  if (editorConflicts(view).length > 0) action(view);
  else toast('There are no conflicts in this file.', 'info', NO_CONFLICTS_MS);
  return true;
}

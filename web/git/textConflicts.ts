// The conflict actions of a text editor: the blocks of its text, taking one side (or
// both) at the block under the cursor or in every block, and going to the next or
// previous block.

import type { EditorView } from '@codemirror/view';
import { conflictSideLines, readConflictBlocks, type ConflictBlock, type ConflictChoice } from '../editor';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { toast } from './store';

export const NO_CONFLICTS_MS = 1_800;

function linesOf(view: EditorView): string[] {
  return view.state.doc.toString().split('\n');
}

/** The conflict blocks of an editor's text. */
export function editorConflicts(view: EditorView): ConflictBlock[] {
  return readConflictBlocks(linesOf(view));
}

/** The active tab's editor when the active tab is a text. */
export function activeTextEditor(): EditorView | null {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.kind === 'text' ? editor.view : null;
}

function cursorLine(view: EditorView): number {
  return view.state.doc.lineAt(view.state.selection.main.head).number - 1;
}

/** Replaces the blocks (last first, so earlier places stay) with the chosen lines. */
function takeBlocks(view: EditorView, blocks: readonly ConflictBlock[], choice: ConflictChoice): void {
  const lines = linesOf(view);
  const doc = view.state.doc;
  const changes = blocks.map((block) => {
    const from = doc.line(block.start + 1).from;
    const endLine = doc.line(block.end + 1);
    const chosen = conflictSideLines(lines, block, choice);
    // The block's last line break stays with the text after it.
    const insert = chosen.join('\n');
    if (chosen.length > 0) return { from, to: endLine.to, insert };
    const to = endLine.to < doc.length ? endLine.to + 1 : endLine.to;
    return { from: to === endLine.to && from > 0 ? from - 1 : from, to, insert: '' };
  });
  view.dispatch({ changes, userEvent: 'input.conflict' });
}

/** Takes a side at the block under the cursor; false when the cursor is in no block. */
export function acceptAtCursor(view: EditorView, choice: ConflictChoice): boolean {
  const line = cursorLine(view);
  const block = editorConflicts(view).find((b) => b.start <= line && line <= b.end);
  if (!block) return false;
  takeBlocks(view, [block], choice);
  return true;
}

/** Takes a side in every block. */
export function acceptAll(view: EditorView, choice: 'current' | 'incoming'): void {
  const blocks = editorConflicts(view);
  if (blocks.length > 0) takeBlocks(view, blocks, choice);
}

/** Puts the cursor on the next (+1) or previous (-1) block's first line, wrapping. */
export function gotoTextConflict(view: EditorView, direction: 1 | -1): boolean {
  const blocks = editorConflicts(view);
  if (blocks.length === 0) return false;
  const line = cursorLine(view);
  let target = direction > 0 ? blocks.find((b) => b.start > line) ?? blocks[0] : undefined;
  if (direction < 0) target = [...blocks].reverse().find((b) => b.start < line) ?? blocks[blocks.length - 1];
  const pos = view.state.doc.line(target!.start + 1).from;
  view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
  view.focus();
  return true;
}

/** Runs an action on the active text editor when it holds conflicts; false without a text editor. */
export function conflictCommandGuard(action: (view: EditorView) => void): boolean {
  const view = activeTextEditor();
  if (!view) return false;
  if (editorConflicts(view).length > 0) action(view);
  else toast('There are no conflicts in this file.', 'info', NO_CONFLICTS_MS);
  return true;
}

// Line edits in the viewer, made by the back end: editing a line in place,
// inserting an empty line after the cursor, deleting the selected lines, undo
// and redo. Each checks first that the tab may be edited now (editBlock) and,
// for one line, that it can be edited faithfully (lineEditGuard).

import { useEffect, useRef, useState, type RefObject } from 'react';
import { askDialog } from '../core/dialogs';
import { appStore } from '../core/store';
import { big, type BigInfo } from './api';
import { DELETE_LIMIT, DELETE_LIMIT_TEXT, editBlock, lineEditGuard } from './guards';
import type { ViewerCursor } from './useViewerCursor';
import { errorText, publishViewerCursor, selectedLines, tabOf, viewerToast, type ViewerCore } from './viewerCore';
import { topToReveal, viewportModel } from './viewport';

/** The line being edited and its text before the edit. */
export interface EditingLine {
  line: number;
  text: string;
}

export interface ViewerEdits {
  editing: EditingLine | null;
  editRef: RefObject<HTMLInputElement | null>;
  startEdit: (line: number, text?: string) => Promise<void>;
  commitEdit: (value: string) => Promise<void>;
  cancelEdit: () => void;
  deleteSelection: () => Promise<void>;
  insertAfterCursor: () => Promise<void>;
  undoRedo: (which: 'undo' | 'redo') => Promise<void>;
}

interface EditsInput {
  core: ViewerCore;
  docId: string;
  bigId: number;
  cursor: ViewerCursor;
  /** Reads the pages again after an edit. */
  reset: () => void;
  setTop: (top: number) => void;
  viewHeight: number;
  rowHeight: number;
  gridShown: boolean;
}

/** Whether the tab may be edited now; says why not. */
function editAllowed(docId: string): boolean {
  const now = tabOf(docId);
  if (!now) return false;
  const block = editBlock(now);
  if (block) {
    viewerToast(block.message, block.kind, block.kind === 'warning' ? 5000 : undefined);
    return false;
  }
  return true;
}

export function useViewerEdits({ core, docId, bigId, cursor, reset, setTop, viewHeight, rowHeight, gridShown }: EditsInput): ViewerEdits {
  const [editing, setEditingState] = useState<EditingLine | null>(null);
  // The line being edited as the handlers see it at once: leaving the input after
  // Escape or Enter must not commit a second time.
  const editingRef = useRef<EditingLine | null>(null);
  const editRef = useRef<HTMLInputElement>(null);
  const setEditing = (value: EditingLine | null) => {
    editingRef.current = value;
    setEditingState(value);
  };

  useEffect(() => {
    if (editing) editRef.current?.focus();
  }, [editing]);

  const afterEdit = (fresh: BigInfo) => {
    appStore.getState().updateDoc(docId, { bigInfo: fresh, dirty: fresh.dirty });
    core.match = null;
    reset();
    core.edited.emit();
  };

  const startEdit = async (line: number, text?: string) => {
    if (!editAllowed(docId)) return;
    const now = tabOf(docId)!;
    const loaded = text ?? core.cache.line(line);
    if (loaded === undefined) return;
    const verdict = lineEditGuard(now, line, { truncated: core.cache.isTruncated(line), lossy: core.cache.isLossy(line) });
    if (verdict.kind === 'refuse') {
      viewerToast(verdict.message, 'warning', 5000);
      return;
    }
    if (verdict.kind === 'confirm') {
      const go = await askDialog(verdict.title, verdict.message, verdict.confirm, 'primary');
      if (!go) {
        cursor.focusList();
        return;
      }
    }
    setEditing({ line, text: loaded });
  };

  const commitEdit = async (value: string) => {
    const current = editingRef.current;
    if (!current) return;
    setEditing(null);
    cursor.focusList();
    // Leaving a line as it was makes no undo step (an inserted line stays empty as inserted).
    if (value === current.text) return;
    try {
      afterEdit(await big.replaceLine(bigId, current.line, value));
    } catch (error) {
      viewerToast(errorText(error), 'error');
    }
  };

  const cancelEdit = () => {
    setEditing(null);
    cursor.focusList();
  };

  const deleteSelection = async () => {
    if (!editAllowed(docId)) return;
    const { from, to } = selectedLines(core);
    if (to - from + 1 > DELETE_LIMIT) {
      viewerToast(DELETE_LIMIT_TEXT, 'warning');
      return;
    }
    try {
      const fresh = await big.deleteLines(bigId, from, to);
      core.anchor = null;
      core.cursor = Math.max(0, Math.min(from, fresh.totalLines - 1));
      afterEdit(fresh);
      publishViewerCursor(core);
    } catch (error) {
      viewerToast(errorText(error), 'error');
    }
  };

  const insertAfterCursor = async () => {
    if (!editAllowed(docId)) return;
    try {
      const fresh = await big.insertLines(bigId, core.cursor + 1, '');
      afterEdit(fresh);
      core.anchor = null;
      core.cursor = Math.min(core.cursor + 1, fresh.totalLines - 1);
      setTop(topToReveal(core.cursor, core.top, viewportModel(fresh.totalLines, viewHeight, rowHeight), gridShown));
      publishViewerCursor(core);
      setEditing({ line: core.cursor, text: '' });
    } catch (error) {
      viewerToast(errorText(error), 'error');
    }
  };

  const undoRedo = async (which: 'undo' | 'redo') => {
    if (editing) return;
    try {
      const fresh = await (which === 'undo' ? big.undo(bigId) : big.redo(bigId));
      afterEdit(fresh);
      if (core.cursor >= fresh.totalLines) cursor.moveCursor(fresh.totalLines - 1, false);
    } catch (error) {
      viewerToast(errorText(error), 'error');
    }
  };

  return { editing, editRef, startEdit, commitEdit, cancelEdit, deleteSelection, insertAfterCursor, undoRedo };
}

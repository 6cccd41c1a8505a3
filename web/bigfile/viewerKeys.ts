// The viewer's keys on its list: arrows and pages move the cursor (Shift
// extends the selection), Ctrl+Home/End go to the ends, Home/End scroll
// sideways, Enter or F2 edits the line, Ctrl+Enter inserts one, Delete deletes
// the selected lines, Ctrl+A/C/Z/Y select all, copy, undo and redo, and Escape
// goes to the panels first (a find to close), then clears the selection.

import type { KeyboardEvent, RefObject } from 'react';
import type { ViewerCursor } from './useViewerCursor';
import type { ViewerEdits } from './useViewerEdits';
import { publishViewerCursor, type ViewerCore } from './viewerCore';

export interface ViewerKeysInput {
  core: ViewerCore;
  cursor: ViewerCursor;
  edits: ViewerEdits;
  lineCount: number;
  /** Whole rows in the view: a page. */
  pageRows: number;
  hscrollRef: RefObject<HTMLDivElement | null>;
  setTop: (top: number) => void;
  copy: () => Promise<void>;
  redraw: () => void;
}

export function onViewerKeyDown(e: KeyboardEvent<HTMLDivElement>, v: ViewerKeysInput): void {
  const { core, cursor, edits } = v;
  if (edits.editing || e.target !== e.currentTarget) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key;
  const lower = key.length === 1 ? key.toLowerCase() : key;
  const handled = (fn: () => unknown) => {
    e.preventDefault();
    e.stopPropagation();
    fn();
  };
  const last = Math.max(0, v.lineCount - 1);
  if (key === 'ArrowDown' && !ctrl) return handled(() => cursor.moveCursor(core.cursor + 1, e.shiftKey));
  if (key === 'ArrowUp' && !ctrl) return handled(() => cursor.moveCursor(core.cursor - 1, e.shiftKey));
  if ((key === 'PageDown' || key === 'PageUp') && !ctrl) {
    const step = key === 'PageDown' ? v.pageRows : -v.pageRows;
    return handled(() => {
      v.setTop(core.top + step);
      cursor.moveCursor(core.cursor + step, e.shiftKey);
    });
  }
  if (key === 'Home' && ctrl) return handled(() => cursor.moveCursor(0, e.shiftKey));
  if (key === 'End' && ctrl) return handled(() => cursor.moveCursor(last, e.shiftKey));
  if (key === 'Home') return handled(() => v.hscrollRef.current?.scrollTo({ left: 0 }));
  if (key === 'End') return handled(() => v.hscrollRef.current?.scrollTo({ left: v.hscrollRef.current.scrollWidth }));
  if (key === 'Enter' && ctrl) return handled(() => void edits.insertAfterCursor());
  if (key === 'Enter' || key === 'F2') return handled(() => void edits.startEdit(core.cursor));
  if (key === 'Delete') return handled(() => void edits.deleteSelection());
  if (ctrl && lower === 'a') {
    return handled(() => {
      core.anchor = 0;
      core.cursor = last;
      publishViewerCursor(core);
      v.redraw();
    });
  }
  if (ctrl && lower === 'c') return handled(() => void v.copy());
  if (ctrl && lower === 'z') return handled(() => void edits.undoRedo('undo'));
  if (ctrl && lower === 'y') return handled(() => void edits.undoRedo('redo'));
  if (key === 'Escape') {
    return handled(() => {
      if (core.escapes.emit().some(Boolean)) return;
      core.anchor = null;
      publishViewerCursor(core);
      v.redraw();
    });
  }
}

// The viewer's mouse on its list: a press puts the cursor on a line (Shift
// extends the selection), a drag over rows selects lines (the page's own text
// selection goes), a double click edits the line.

import { useState, type MouseEvent } from 'react';
import type { ViewerCursor } from './useViewerCursor';
import type { ViewerEdits } from './useViewerEdits';
import { publishViewerCursor, type ViewerCore } from './viewerCore';

function rowAt(e: MouseEvent): number | null {
  const row = (e.target as Element).closest('.big-row') as HTMLElement | null;
  return row ? Number(row.dataset.line) : null;
}

export function useViewerMouse(core: ViewerCore, cursor: ViewerCursor, edits: ViewerEdits, redraw: () => void) {
  const [dragging, setDragging] = useState(false);

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest('.big-edit')) return;
    const line = rowAt(e);
    cursor.focusList();
    if (line === null) return;
    if (e.shiftKey) {
      e.preventDefault();
      cursor.moveCursor(line, true);
      return;
    }
    core.cursor = line;
    core.anchor = null;
    core.dragFrom = line;
    publishViewerCursor(core);
    redraw();
    const end = () => {
      core.dragFrom = null;
      setDragging(false);
      window.removeEventListener('mouseup', end);
    };
    window.addEventListener('mouseup', end);
  };

  const onMouseOver = (e: MouseEvent<HTMLDivElement>) => {
    if (core.dragFrom === null || (e.buttons & 1) === 0) return;
    const line = rowAt(e);
    if (line === null || (line === core.cursor && core.anchor !== null)) return;
    if (line === core.dragFrom && core.anchor === null) return;
    if (!dragging) {
      setDragging(true);
      window.getSelection()?.removeAllRanges();
    }
    core.anchor = core.dragFrom;
    core.cursor = line;
    publishViewerCursor(core);
    redraw();
  };

  const onDoubleClick = (e: MouseEvent<HTMLDivElement>) => {
    const line = rowAt(e);
    if (line === null || (e.target as Element).closest('.big-edit')) return;
    if (core.cache.line(line) !== undefined) void edits.startEdit(line);
  };

  return { dragging, onMouseDown, onMouseOver, onDoubleClick };
}

// The viewer's cursor and selection of lines: moving (the view follows just
// enough), jumping (the line centred), and going to a line that the index may
// not know yet (it waits for it).

import { useRef, type MutableRefObject, type RefObject } from 'react';
import { publishViewerCursor, type ViewerCore } from './viewerCore';
import { topToCentre, topToReveal } from './viewport';

export interface ViewerCursor {
  /** Moves the cursor to a line (clamped); `extend` keeps or sets the anchor. */
  moveCursor: (line: number, extend: boolean) => void;
  /** The cursor to a line, centred, the selection gone. */
  jumpTo: (line: number) => void;
  /** Goes to a line now, or as soon as the index knows it; `focus` (default) moves the keyboard to the list. */
  gotoLine: (line: number, focus?: boolean) => void;
  focusList: () => void;
  /** The line count now, for callbacks that outlive a render. */
  lineCountRef: MutableRefObject<number>;
}

interface CursorInput {
  core: ViewerCore;
  scrollRef: RefObject<HTMLDivElement | null>;
  lineCount: number;
  indexed: boolean;
  /** The grid's pinned header takes a row at the top. */
  gridShown: boolean;
  setTop: (top: number) => void;
  redraw: () => void;
}

export function useViewerCursor({ core, scrollRef, lineCount, indexed, gridShown, setTop, redraw }: CursorInput): ViewerCursor {
  const lineCountRef = useRef(lineCount);
  lineCountRef.current = lineCount;
  const indexedRef = useRef(indexed);
  indexedRef.current = indexed;

  const moveCursor = (line: number, extend: boolean) => {
    const last = Math.max(0, lineCountRef.current - 1);
    const next = Math.min(last, Math.max(0, line));
    if (extend) core.anchor ??= core.cursor;
    else core.anchor = null;
    core.cursor = next;
    setTop(topToReveal(next, core.top, core.model, gridShown));
    publishViewerCursor(core);
    redraw();
  };

  const jumpTo = (line: number) => {
    const last = Math.max(0, lineCountRef.current - 1);
    core.cursor = Math.min(last, Math.max(0, line));
    core.anchor = null;
    setTop(topToCentre(core.cursor, core.model));
    publishViewerCursor(core);
    redraw();
  };

  const focusList = () => scrollRef.current?.focus({ preventScroll: true });

  // A reveal from a panel beside the list leaves the keyboard where it is (the find field, the filter list).
  const gotoLine = (line: number, focus = true) => {
    const known = indexedRef.current ? lineCountRef.current : lineCountRef.current - 1;
    if (line < known || indexedRef.current) {
      core.pendingGoto = null;
      jumpTo(line);
    } else core.pendingGoto = line;
    if (focus) focusList();
  };

  return { moveCursor, jumpTo, gotoLine, focusList, lineCountRef };
}

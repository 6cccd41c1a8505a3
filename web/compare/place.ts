// Where the user stood in a compare editor, so that a rebuilt view (new layout,
// folding, reloaded sides) opens at the same place.

import { EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export interface ViewPlace {
  line: number;
  column: number;
  /** The line at the top of the visible part, and how far into it the top lies, in pixels. */
  topLine: number;
  topOffset: number;
  focused: boolean;
}

export const RESTORE_FRAMES = 3;

export function viewPlace(view: EditorView, scroller: HTMLElement): ViewPlace {
  const { doc } = view.state;
  const head = view.state.selection.main.head;
  const line = doc.lineAt(head);
  const top = scroller.getBoundingClientRect().top - view.documentTop;
  const block = view.lineBlockAtHeight(Math.max(0, top));
  return {
    line: line.number,
    column: head - line.from,
    topLine: doc.lineAt(block.from).number,
    topOffset: Math.max(0, top - block.top),
    focused: view.hasFocus,
  };
}

function scrollTo(view: EditorView, scroller: HTMLElement, place: ViewPlace): void {
  const { doc } = view.state;
  if (place.topLine > doc.lines) {
    scroller.scrollTop = scroller.scrollHeight;
    return;
  }
  const block = view.lineBlockAt(doc.line(place.topLine).from);
  const wanted = view.documentTop + block.top + place.topOffset;
  scroller.scrollTop += wanted - scroller.getBoundingClientRect().top;
}

/** Puts the cursor, the scroll and the focus back; the scroll again while the layout settles. */
export function restorePlace(view: EditorView, scroller: HTMLElement, place: ViewPlace): void {
  const { doc } = view.state;
  const line = doc.line(Math.min(Math.max(place.line, 1), doc.lines));
  view.dispatch({ selection: EditorSelection.cursor(Math.min(line.from + place.column, line.to)) });
  if (place.topLine !== 1 || place.topOffset !== 0) {
    let frames = 0;
    const again = () => {
      if (!view.dom.isConnected) return;
      scrollTo(view, scroller, place);
      if (++frames < RESTORE_FRAMES) requestAnimationFrame(again);
    };
    requestAnimationFrame(again);
  }
  if (place.focused) view.focus();
}

// What the status bar shows of a view's cursor, read from its state.

import type { EditorState } from '@codemirror/state';
import type { CursorState } from './state';

/** The main cursor's 1-based line and column, the number of selections and of selected characters. */
export function cursorStatusOf(state: EditorState): CursorState {
  const { selection, doc } = state;
  const head = selection.main.head;
  const line = doc.lineAt(head);
  let selectedChars = 0;
  for (const r of selection.ranges) selectedChars += r.to - r.from;
  return { line: line.number, col: head - line.from + 1, selections: selection.ranges.length, selectedChars };
}

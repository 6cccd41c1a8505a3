// The change counter of a compare editor: which change holds the cursor, and how many there are.

import { getChunks } from '@codemirror/merge';
import type { EditorState } from '@codemirror/state';

export interface ChangeCount {
  /** 1-based number of the change that holds the cursor; 0 when none does. */
  index: number;
  total: number;
}

export function changeCounter(state: EditorState): ChangeCount {
  const found = getChunks(state);
  if (!found) return { index: 0, total: 0 };
  const { chunks, side } = found;
  const pos = state.selection.main.head;
  const length = state.doc.length;
  let index = 0;
  chunks.forEach((chunk, i) => {
    if (index) return;
    const from = side === 'a' ? chunk.fromA : chunk.fromB;
    // A chunk's end lies after its last line break, at the start of the next line.
    const to = side === 'a' ? chunk.toA : chunk.toB;
    if (pos >= from && (pos < to || (pos === to && (from === to || to >= length)))) index = i + 1;
  });
  return { index, total: chunks.length };
}

/** "No differences", "Change 2 of 5" or "5 changes". */
export function countText({ index, total }: ChangeCount): string {
  if (total === 0) return 'No differences';
  if (index > 0) return `Change ${index} of ${total}`;
  return `${total} change${total === 1 ? '' : 's'}`;
}

// The annotations the editor manager puts on its own transactions, so that its
// listeners can tell an edit the user made in this pane from one it replayed or
// loaded.

import { Annotation } from '@codemirror/state';
import type { ViewUpdate } from '@codemirror/view';

/** Marks a change copied from one pane into the other pane showing the same document. */
export const mirroredChange = Annotation.define<boolean>();
/** Marks the rest of a file appended after it was read in two parts. */
export const loadedAppend = Annotation.define<boolean>();

/** Whether every transaction of the update is a replay from the other pane. */
export function isMirrored(update: ViewUpdate): boolean {
  return update.transactions.length > 0 && update.transactions.every((tr) => tr.annotation(mirroredChange));
}

/** Whether the update changed the text through an edit of its own (not replayed, not the loaded rest). */
export function isOwnEdit(update: ViewUpdate): boolean {
  return update.docChanged && !update.transactions.some((tr) => tr.annotation(mirroredChange) || tr.annotation(loadedAppend));
}

// "Script: New Script" asks the panel's tree to start a new file; when the tree is not drawn
// yet (the folder is still looked up), the request waits for it.

import { bus } from '../core/bus';
import { appStore } from '../core/store';

export const NEW_SCRIPT_EVENT = 'script.new';

// A new script asked for before the panel's tree is there (the folder is still looked up):
// the tree starts it once it is drawn.
let newScriptPending = false;

/** Starts a new script in the panel's tree now, or as soon as the tree is drawn. */
export function requestNewScript(): void {
  if (appStore.getState().scriptsFolder === null) newScriptPending = true;
  else setTimeout(() => bus.emit(NEW_SCRIPT_EVENT), 0);
}

/** Starts the new script asked for before the tree was drawn; the panel calls it once its tree is there. */
export function startPendingNewScript(): void {
  if (!newScriptPending) return;
  newScriptPending = false;
  setTimeout(() => bus.emit(NEW_SCRIPT_EVENT), 0);
}


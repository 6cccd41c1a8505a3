// The documents' answers to the bus events of the floors below them.

import { bus } from '../core/bus';
import { BIG_RELOAD_EVENT } from '../bigfile';
import { reloadBig } from './save';

let registered = false;

/** Hooks the documents to the viewer's events; called once by the frame at start. */
export function registerDocuments(): void {
  if (registered) return;
  registered = true;
  bus.on<string>(BIG_RELOAD_EVENT, (id) => void reloadBig(id));
}

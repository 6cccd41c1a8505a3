// The session (a higher floor) writes itself a moment after the tabs or the
// folders change; the floors below ask for it on the bus.

import { bus } from '../core/bus';

/** The bus event that asks the session to write itself soon. */
export const SESSION_SAVE_EVENT = 'session.save';

/** Asks the session to write itself soon; nothing happens before a session is restored. */
export function requestSessionSave(): void {
  bus.emit(SESSION_SAVE_EVENT);
}

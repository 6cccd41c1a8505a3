// The page-wide registries of the terminal views, keyed by the view id (a panel
// terminal's id or a terminal tab's document id): each view's back-end session while
// its program runs, its mounted view handle, and a command tab's completion callback.
// One subscription to the terminals' events hands each event to the view whose
// session it names.

import { pty, type PtyData, type PtyExit } from './api';

/** What the panel and the commands do with a mounted view. */
export interface ViewHandle {
  focus: () => void;
  clear: () => void;
  selectAll: () => void;
  copy: () => Promise<void>;
  paste: () => Promise<void>;
  /** Finds the text upward (backwards) or downward; false when there is no match. */
  find: (text: string, backwards: boolean, incremental?: boolean) => boolean;
  clearFind: () => void;
}

/** Where a session's events go. */
export interface SessionListener {
  data: (text: string) => void;
  exit: (code: number) => void;
}

const sessions = new Map<string, number>();
const handles = new Map<string, ViewHandle>();
const completions = new Map<string, (code: number | null) => void>();
const listeners = new Map<number, SessionListener>();
let subscribed: Promise<void> | null = null;

/** Subscribes the page to the terminals' events, once. */
export function listenToTerminals(): Promise<void> {
  if (!subscribed) {
    subscribed = Promise.all([
      pty.onData((e: PtyData) => listeners.get(e.id)?.data(e.data)),
      pty.onExit((e: PtyExit) => listeners.get(e.id)?.exit(e.code)),
    ]).then(() => undefined);
    // A failed subscription is tried again by the next view.
    subscribed.catch(() => {
      subscribed = null;
    });
  }
  return subscribed;
}

export function setSession(viewId: string, sessionId: number, listener: SessionListener): void {
  const old = sessions.get(viewId);
  if (old !== undefined) listeners.delete(old);
  sessions.set(viewId, sessionId);
  listeners.set(sessionId, listener);
}

/** Forgets the view's session without ending it (it ended by itself). */
export function forgetSession(viewId: string): void {
  const id = sessions.get(viewId);
  if (id !== undefined) listeners.delete(id);
  sessions.delete(viewId);
}

/** The view's events go nowhere from now on; its session is left for `killTerminalSession`. */
export function stopListening(viewId: string): void {
  const id = sessions.get(viewId);
  if (id !== undefined) listeners.delete(id);
}

export function sessionOf(viewId: string): number | undefined {
  return sessions.get(viewId);
}

export function hasSession(viewId: string): boolean {
  return sessions.has(viewId);
}

export function setViewHandle(viewId: string, handle: ViewHandle | null): void {
  if (handle) handles.set(viewId, handle);
  else handles.delete(viewId);
}

export function viewHandle(viewId: string): ViewHandle | undefined {
  return handles.get(viewId);
}

export function setCompletion(viewId: string, done: (code: number | null) => void): void {
  completions.set(viewId, done);
}

/** Calls a command tab's completion callback once. */
export function complete(viewId: string, code: number | null): void {
  const done = completions.get(viewId);
  completions.delete(viewId);
  done?.(code);
}

/** Forgets the view's session and completion callback and ends the session when it had one. */
export function killTerminalSession(viewId: string): void {
  const id = sessions.get(viewId);
  forgetSession(viewId);
  completions.delete(viewId);
  if (id !== undefined) void pty.kill(id).catch(() => undefined);
}

/** Ends every terminal of the back end; failures are ignored (the window is closing). */
export async function killAllTerminalSessions(): Promise<void> {
  for (const viewId of [...sessions.keys()]) forgetSession(viewId);
  completions.clear();
  await pty.killAll().catch(() => undefined);
}

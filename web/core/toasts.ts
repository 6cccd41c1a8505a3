// Notifications: the store's `toasts` list and the actions that add and dismiss
// them. The stack keeps the newest five; each toast leaves by itself after its
// time unless that time is zero.

import type { Slice } from './store';

/** How a notification looks: its icon and colour. */
export type ToastKind = 'info' | 'success' | 'warning' | 'error';

/** One notification on screen. */
export interface ToastRecord {
  id: number;
  kind: ToastKind;
  message: string;
}

/** How many notifications stand at once; a new one pushes the oldest out. */
export const TOAST_LIMIT = 5;
/** How long a notification stays, in milliseconds. */
export const TOAST_MS = 3500;
/** How long an error stays, in milliseconds. */
export const TOAST_ERROR_MS = 8000;

/** The notification keys and actions of the store. */
export interface ToastSlice {
  toasts: ToastRecord[];
  /** Shows a notification; `timeout` 0 keeps it until dismissed. */
  toast: (message: string, kind?: ToastKind, timeout?: number) => void;
  dismissToast: (id: number) => void;
}

let toastCounter = 0;

/** The notification slice; the dismiss timer is started by the action, after the update. */
export const toastSlice: Slice<ToastSlice> = (set, get) => ({
  toasts: [],

  toast: (message, kind = 'info', timeout) => {
    toastCounter += 1;
    const id = toastCounter;
    set((s) => ({ toasts: [...s.toasts.slice(-(TOAST_LIMIT - 1)), { id, kind, message }] }));
    const ms = timeout ?? (kind === 'error' ? TOAST_ERROR_MS : TOAST_MS);
    if (ms > 0) setTimeout(() => get().dismissToast(id), ms);
  },

  // Returning the state itself tells the store that nothing changed, so a timer
  // firing after a manual dismiss calls no subscriber.
  dismissToast: (id) =>
    set((s) => (s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : s)),
});

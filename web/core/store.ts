// The interface's one shared state object, composed of slices. Core's own slices
// (the dialog being shown, notifications, console lines) are part of the store
// from the start; each feature's `register…Slice` adds its slice through
// `addSlice` (app/slices.ts calls them in a fixed order at start, before
// anything reads the store, never at import time), and its state.ts merges the
// slice's type into `AppState` with a module augmentation, so every key is typed
// wherever the store is read.
//
// Every update replaces the keys it changes with new values (lists, records and
// sets included) and keeps the others, so subscribers and selectors find changes
// by comparing references. Effects (storage writes, timers, commands) run in
// actions after the update, or in subscribers, never inside an update function.

import { create } from 'zustand';
import { consoleSlice, type ConsoleSlice } from './console';
import type { DialogView } from './dialogs';
import { toastSlice, type ToastSlice } from './toasts';

/** An update: the keys to replace, or a function of the state giving them (the state itself: no change). */
export type StatePatch = Partial<AppState> | ((state: AppState) => Partial<AppState>);

/** Applies an update to the store. */
export type SetState = (patch: StatePatch) => void;

/** Reads the store's current state. */
export type GetState = () => AppState;

/** Builds a slice's keys and actions; actions update the store through `set`. */
export type Slice<T> = (set: SetState, get: GetState) => T;

/** The core keys of the store beside notifications and console. */
export interface CoreSlice {
  /** Replaces the given keys. */
  set: (patch: StatePatch) => void;
  /** The dialog being shown, drawn by the dialog host; the queue in `dialogs.ts` sets it. */
  dialog: DialogView | null;
}

/** The state and actions of the whole store; each feature's state.ts merges its slice in. */
export interface AppState extends CoreSlice, ToastSlice, ConsoleSlice {}

/** Freezes a shared default and everything in it, so an in-place edit fails instead of changing later defaults. */
export function deepFreeze<T extends object>(value: T): T {
  for (const member of Object.values(value)) {
    if (member !== null && typeof member === 'object') deepFreeze(member as object);
  }
  return Object.freeze(value);
}

// ---------------------------------------------------------------------------
// The store and its composition.

/** The store: `appStore(selector)` in components, `appStore.getState()` elsewhere. */
export const appStore = create<AppState>()(
  (setState, getState) =>
    ({
      set: (patch) => setState(patch),
      dialog: null,
      ...toastSlice(setState, getState),
      ...consoleSlice(setState, getState),
    }) as AppState,
);

const owners = new Map<string, string>(Object.keys(appStore.getState()).map((key) => [key, 'core']));

/**
 * Adds a feature's slice to the store under the feature's name. A key that
 * another slice owns is refused; the same feature adding its slice again (a
 * module reloaded in development) sets its keys afresh.
 */
export function addSlice<T extends object>(feature: string, slice: Slice<T>): void {
  const part = slice(appStore.setState, appStore.getState);
  for (const key of Object.keys(part)) {
    const owner = owners.get(key);
    if (owner !== undefined && owner !== feature) {
      throw new Error(`store key "${key}" of ${feature} is already ${owner}'s`);
    }
  }
  for (const key of Object.keys(part)) owners.set(key, feature);
  appStore.setState(part as Partial<AppState>);
}

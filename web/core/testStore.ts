// Loads a slice's module and the store afresh for one test: module state (id
// counters, records read at load) starts over, and the slice is added to the
// new store.

import { vi } from 'vitest';

/** The module `load` gives, loaded afresh, with the fresh store it added its slice to. */
export async function freshStore<M extends object>(load: () => Promise<M>) {
  vi.resetModules();
  const module = await load();
  const { appStore } = await import('./store');
  return { ...module, appStore };
}

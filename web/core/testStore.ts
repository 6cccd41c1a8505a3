// Loads a slice's module and the store afresh for one test: module state (id
// counters, records read at load) starts over, and the slice is added to the
// new store by the module's own `register…Slice`.

import { vi } from 'vitest';

/** The module `load` gives, loaded afresh, with the fresh store it added its slice to. */
export async function freshStore<M extends object>(load: () => Promise<M>) {
  vi.resetModules();
  const module = await load();
  for (const [name, value] of Object.entries(module)) {
    if (/^register\w+Slice$/.test(name) && typeof value === 'function') (value as () => void)();
  }
  const { appStore } = await import('./store');
  return { ...module, appStore };
}

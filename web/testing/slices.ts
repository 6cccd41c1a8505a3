// Every feature's store keys for vitest. The frame adds them in app/slices.ts, which
// loads each whole feature; here only the features' state.ts files load, so that a
// test's vi.mock of a module (core/shell above all) still reaches every module that
// imports it. A test that calls vi.resetModules imports this file afresh and calls
// it again, for the fresh store.

import { vi } from 'vitest';

// Each state.ts (and the frame's layout state) exports one `register…Slice`.
const stateModules = import.meta.glob<Record<string, unknown>>(['../*/state.ts', '../app/layout/state.ts'], { eager: true });

/** Adds the keys of every feature's slice to the store, as app/slices.ts does at start. */
export function registerAllSlicesForTests(): void {
  for (const module of Object.values(stateModules)) {
    for (const [name, value] of Object.entries(module)) {
      if (/^register\w+Slice$/.test(name) && typeof value === 'function') (value as () => void)();
    }
  }
}

/** Loads every module afresh (vi.resetModules) and adds every slice to the fresh store. */
export async function freshModules(): Promise<void> {
  vi.resetModules();
  (await import('./slices')).registerAllSlicesForTests();
}

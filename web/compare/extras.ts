// What another feature adds to the compare tabs of its own comparisons (git adds
// bars above each change and buttons to the tool bar), without the compare view
// knowing that feature.

import type { Extension } from '@codemirror/state';
import type { ComponentType } from 'react';
import type { SideName } from './session';

export interface CompareExtras {
  /** Extensions of one side's editor; the merge view's chunks are in its state. */
  side?: (tabId: string, which: SideName, inline: boolean) => Extension;
  /** Buttons shown in the tool bar before the compare's own. */
  Toolbar?: ComponentType<{ tabId: string }>;
}

let extras: CompareExtras = {};

/** Installs the extras (a later call replaces them). */
export function setCompareExtras(next: CompareExtras): void {
  extras = next;
}

export function compareExtras(): CompareExtras {
  return extras;
}

// The conflicts' regions of the merge view's Result, kept in the editor state so that
// every edit maps them. Typing at a region's start falls inside it and typing at its
// end falls outside; an empty region takes what is typed at its place, so a conflict
// taken as "nothing" can be filled in again by hand.

import { StateEffect, StateField, type ChangeDesc } from '@codemirror/state';
import type { Region } from './mergeModel';

/** Replaces the whole region list (with the edit that wrote a choice). */
export const setRegions = StateEffect.define<readonly Region[]>();

/** A region through an edit. */
export function mapRegion(region: Region, changes: ChangeDesc): Region {
  const from = changes.mapPos(region.from, -1);
  const to = changes.mapPos(region.to, region.from === region.to ? 1 : -1);
  return { from, to: Math.max(from, to) };
}

export const regionsField = StateField.define<readonly Region[]>({
  create: () => [],
  update(regions, tr) {
    for (const effect of tr.effects) if (effect.is(setRegions)) return effect.value;
    if (!tr.docChanged) return regions;
    return regions.map((r) => mapRegion(r, tr.changes));
  },
});

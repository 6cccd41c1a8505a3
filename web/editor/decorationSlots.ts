// The editor's decoration slots: empty places in every document's extension list
// that a feature above the editor fills with its own marks, without the editor
// knowing that feature. Each slot is a compartment that starts empty in every
// state the editor manager builds (parked or shown), so a feature fills it per
// document with
//
//   editor.effectsTo(docId, [decorationSlots.git.reconfigure(extension)])
//
// (or `editor.reconfigureDoc` when the document's state may not exist yet) and
// clears it with `.reconfigure([])`. A new slot is one more key here; its order
// in the extension list is the order of the keys.

import { Compartment, type Extension } from '@codemirror/state';

/** The slots, by the feature that fills them. */
export const decorationSlots = {
  /** The changed-line marks against the repository (the git client fills it). */
  git: new Compartment(),
  /** The merge-conflict regions and their actions (the conflict view fills it). */
  conflicts: new Compartment(),
} as const;

/** Every slot, empty, for a new state's extension list. */
export function emptyDecorationSlots(): Extension {
  return Object.values(decorationSlots).map((slot) => slot.of([]));
}

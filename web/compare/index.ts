// Compare tabs: sessions of two texts (files, tabs or fixed texts) shown side by side
// or inline, their commands, and what the documents need of them (saving, closing,
// the external-change check).

import { appStore } from '../core/store';
import { registerDocumentServices, registerTabKind } from '../documents';
import { registerCompareCommands } from './commands';
import { compareSessions, disposeDiff, relabelTabSides, saveDiff } from './session';

export {
  // Installs what another feature adds to compare tabs (side extensions, tool-bar buttons)
  setCompareExtras,
} from './extras';
export {
  // The tab's title from its two sides
  compareTitle,
  // A side from its source; throws the message the user reads
  loadSide,
  // A side of a comparison as loaded
  type DiffSide,
  // Where a side's text comes from
  type DiffSource,
} from './sides';
export {
  // The compare tab's view: the two sides with their changes, side by side or inline (its code loads when first drawn).
  CompareView,
} from './views';
export {
  // The remembered "Select for Compare" file, or null.
  compareCandidate,
  // Compares the remembered file (left) with the path (right).
  compareWithSelected,
  // The compare session of a tab (read by the browser suite).
  diffOf,
  // Opens a compare tab of the two sources.
  openCompare,
  // Remembers a file as the left side of the next compare.
  selectForCompare,
  // The text a side's editor holds now, else the session's.
  sideText,
  // The side editors of each compare tab.
  diffViews,
  // Merges a change into a tab's session.
  patchDiff,
  // Saves the edited file sides (or only one); true when all were saved.
  saveDiff,
  // Installs how a git comparison reloads.
  setGitReload,
  // The compare sessions of the open compare tabs.
  useDiff,
  // One compare tab's session.
  type DiffSession,
  // A side's name: "left" or "right".
  type SideName,
} from './session';

let installed = false;

/** Registers the commands, the compare tab kind and the services the documents use. */
export function installCompare(): void {
  registerCompareCommands();
  if (installed) return;
  installed = true;
  registerTabKind('diff', { save: (id) => saveDiff(id), dispose: disposeDiff });
  registerDocumentServices({ compareSessions });
  // Sides that show an open tab follow its name and unsaved state.
  appStore.subscribe((s, old) => {
    if (s.docs === old.docs) return;
    const before = new Map(old.docs.map((d) => [d.id, d]));
    for (const doc of s.docs) {
      const was = before.get(doc.id);
      if (doc.kind === 'text' && was && (was.name !== doc.name || was.dirty !== doc.dirty)) {
        relabelTabSides(doc.id, doc.name, doc.dirty);
      }
    }
  });
}

// The language an untitled Plain Text tab takes from a paste: when a short (or
// empty) text receives a longer insertion, the start of the new text is sniffed.

import type { ViewUpdate } from '@codemirror/view';
import { PLAIN_TEXT, sniffLanguage } from './languages';

/** How much of a new document's text picks its language when its name says nothing. */
export const SNIFF_CREATE_CHARS = 200;
/** How much of a text is sniffed after a paste or by Detect Language. */
export const SNIFF_CHARS = 400;
// A text up to this long counts as almost empty, and an insertion longer than it as a paste.
const SNIFF_SMALL = 40;

/** The tab facts the rule reads. */
export interface PasteTarget {
  /** The language the editor gave the document. */
  language: string;
  /** Whether the tab is a text tab with no file whose language is still Plain Text (asked last). */
  untitledPlain: () => boolean;
}

/** The language the update's paste looks like, or null when the rule does not apply or finds nothing. */
export function pastedLanguage(update: ViewUpdate, target: PasteTarget): string | null {
  if (target.language !== PLAIN_TEXT) return null;
  if (update.startState.doc.length > SNIFF_SMALL) return null;
  let inserted = 0;
  for (const tr of update.transactions) tr.changes.iterChanges((_a, _b, _c, _d, text) => (inserted += text.length));
  if (inserted <= SNIFF_SMALL || !target.untitledPlain()) return null;
  const name = sniffLanguage(update.state.sliceDoc(0, SNIFF_CHARS));
  return name === null || name === PLAIN_TEXT ? null : name;
}

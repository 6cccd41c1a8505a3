// Selecting every occurrence of the selected word, or every match of the find
// bar's query, capped at `SELECTION_CAP` ranges so a huge document cannot make a
// selection the editor cannot carry.

import { getSearchQuery, SearchCursor } from '@codemirror/search';
import { EditorSelection, type EditorState, type SelectionRange } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export const SELECTION_CAP = 200_000;

const numberFormat = new Intl.NumberFormat();

export function cappedOccurrencesMessage(): string {
  return `Selected the first ${numberFormat.format(SELECTION_CAP)} occurrences.`;
}

export function cappedMatchesMessage(): string {
  return `Selected the first ${numberFormat.format(SELECTION_CAP)} matches.`;
}

/** Every exact occurrence of the main selection's text (or the word at the cursor). */
export function selectAllOccurrences(state: EditorState): { selection: EditorSelection; capped: boolean } | null {
  const main = state.selection.main;
  let from = main.from;
  let to = main.to;
  if (main.empty) {
    const word = state.wordAt(main.head);
    if (!word) return null;
    ({ from, to } = word);
  }
  const text = state.sliceDoc(from, to);
  if (text === '') return null;
  const ranges: SelectionRange[] = [];
  let mainIndex = -1;
  let capped = false;
  const cursor = new SearchCursor(state.doc, text);
  while (!cursor.next().done) {
    if (ranges.length === SELECTION_CAP) {
      capped = true;
      break;
    }
    if (cursor.value.from === from) mainIndex = ranges.length;
    ranges.push(EditorSelection.range(cursor.value.from, cursor.value.to));
  }
  if (ranges.length === 0) return null;
  // The former main range may lie beyond the cap.
  if (mainIndex < 0) mainIndex = ranges.length - 1;
  return { selection: EditorSelection.create(ranges, mainIndex), capped };
}

/** Selects every match of the current search query; answers whether it selected anything. */
export function selectAllMatches(view: EditorView, onCapped: (message: string) => void): boolean {
  const { state } = view;
  const query = getSearchQuery(state);
  if (!query.valid) return false;
  const head = state.selection.main.head;
  const ranges: SelectionRange[] = [];
  let mainIndex = 0;
  let capped = false;
  const cursor = query.getCursor(state);
  for (let step = cursor.next(); !step.done; step = cursor.next()) {
    if (ranges.length === SELECTION_CAP) {
      capped = true;
      break;
    }
    if (step.value.from <= head) mainIndex = ranges.length;
    ranges.push(EditorSelection.range(step.value.from, step.value.to));
  }
  if (ranges.length === 0) return false;
  view.dispatch({
    selection: EditorSelection.create(ranges, mainIndex),
    userEvent: 'select.search.matches',
    scrollIntoView: true,
  });
  if (capped) onCapped(cappedMatchesMessage());
  return true;
}

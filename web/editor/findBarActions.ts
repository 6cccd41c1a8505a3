// What the find bar does, apart from how it looks: its fields in the store,
// counting, stepping through matches, replacing, and the in-selection mode. The
// editor's commands (Find Next, Alt+L) run these too.

import { findNext, findPrevious, replaceAll, replaceNext } from '@codemirror/search';
import type { EditorView } from '@codemirror/view';
import { appStore } from '../core/store';
import { scopeFromSelection } from './findScope';
import {
  countForReplaceAll,
  countWith,
  findBarQuery,
  queryInvalid,
  replaceAllPreservingCase,
  replacedMessage,
  replaceNextPreservingCase,
  replacementMode,
  type MatchList,
} from './findQuery';
import { editor } from './manager';
import { searchHistory } from './searchHistory';
import type { FindBarState } from './state';

/** How long the bar's notices stay. */
export const FIND_MESSAGE_MS = 2_500;

/** The bar's fields now. */
export function bar(): FindBarState {
  return appStore.getState().findBar;
}

/** Merges into the bar's fields. */
export function setBar(patch: Partial<FindBarState>): void {
  appStore.getState().setFindBar(patch);
}

/** Recounts the matches in the view for the bar's current fields; `list` caches the matches of one text. */
export function recount(view: EditorView, cache: { list: MatchList | null }): void {
  const fields = bar();
  if (fields.query === '') {
    if (fields.count !== null) setBar({ count: null });
    return;
  }
  const query = findBarQuery(fields);
  if (!query.valid) return;
  const { count, list } = countWith(view.state, query, cache.list);
  cache.list = list;
  const old = fields.count;
  if (!old || old.current !== count.current || old.total !== count.total) setBar({ count });
}

/** Closes the bar: CodeMirror's search ends, every find scope goes, the editor takes the focus back. */
export function closeFindBar(): void {
  setBar({ open: false });
}

/** Alt+L: scopes the search to the selection (or the cursors' lines), or ends in-selection mode. */
export function toggleFindInSelection(view: EditorView | null): boolean {
  const current = bar();
  if (current.open && current.inSelection) {
    editor.clearFindScopes();
    setBar({ inSelection: false });
    return true;
  }
  if (!view) return false;
  const scopes = scopeFromSelection(view.state);
  if (!scopes) {
    appStore.getState().toast('Select the text to search in first.', 'info', FIND_MESSAGE_MS);
    return false;
  }
  const docId = editor.currentDocId;
  editor.clearFindScopes();
  if (docId !== null) editor.setFindScopes(docId, scopes);
  setBar({ open: true, inSelection: true });
  return true;
}

/** The bar's texts go into the search history when they are used. */
function addToHistory(withReplace: boolean): void {
  const fields = bar();
  searchHistory.add('find', fields.query);
  if (withReplace) searchHistory.add('replace', fields.replaceText);
}

/** Find Next / Find Previous from the bar: the text is remembered, then CodeMirror moves. */
export function stepMatch(view: EditorView, forward: boolean): void {
  const fields = bar();
  if (fields.query === '' || queryInvalid(fields)) return;
  addToHistory(false);
  (forward ? findNext : findPrevious)(view);
}

/** Replace: the current match, then on to the next. */
export function replaceOne(view: EditorView): void {
  const fields = bar();
  if (fields.query === '' || queryInvalid(fields)) return;
  addToHistory(true);
  if (!fields.preserveCase) replaceNext(view);
  else if (!view.state.readOnly) replaceNextPreservingCase(view, findBarQuery(fields), replacementMode(fields));
}

/** Replace All, with a notice of how many were replaced. */
export function replaceEvery(view: EditorView): void {
  const fields = bar();
  if (fields.query === '' || queryInvalid(fields)) return;
  addToHistory(true);
  const query = findBarQuery(fields);
  let n = 0;
  if (fields.preserveCase) n = replaceAllPreservingCase(view, query, replacementMode(fields));
  else {
    n = countForReplaceAll(view.state, query);
    if (n > 0) replaceAll(view);
  }
  const toast = appStore.getState().toast;
  if (n === 0) toast('No occurrences to replace.', 'info', FIND_MESSAGE_MS);
  else toast(replacedMessage(n), 'success', FIND_MESSAGE_MS);
}

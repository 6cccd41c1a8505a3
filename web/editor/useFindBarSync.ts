// The find bar's effects: while it is open, CodeMirror's search follows its
// fields and the count follows the text and the selection; opening and closing
// (from anywhere) start and end the search, the scopes and the focus.

import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import { closeSearchPanel, openSearchPanel } from '@codemirror/search';
import type { EditorView } from '@codemirror/view';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { bar, recount, setBar } from './findBarActions';
import { hasFindScopes } from './findScope';
import { findBarQuery, selectNearestMatch, setQueryOn, type MatchList } from './findQuery';
import { editor } from './manager';
import type { FindBarState } from './state';

/** The bar's two text fields. */
export interface FindBarFields {
  query: RefObject<HTMLTextAreaElement | null>;
  replace: RefObject<HTMLTextAreaElement | null>;
}

/** Focuses the find field with its text selected. */
export function focusQueryField(fields: FindBarFields): void {
  fields.query.current?.focus();
  fields.query.current?.select();
}

export function useFindBarSync(view: EditorView, fields: FindBarState, refs: FindBarFields): void {
  const cache = useRef<{ list: MatchList | null }>({ list: null });

  // Opening: a stale in-selection mode ends, result marks go, CodeMirror's search opens.
  useLayoutEffect(() => {
    if (!fields.open) return;
    if (bar().inSelection && !hasFindScopes(view.state)) setBar({ inSelection: false });
    editor.clearResultHighlights();
    openSearchPanel(view);
    focusQueryField(refs);
    return () => {
      closeSearchPanel(view);
    };
  }, [fields.open, view]);

  // Closing (from anywhere): scopes and in-selection mode end, the editor takes the focus.
  useEffect(() => {
    return appStore.subscribe((s, old) => {
      if (old.findBar.open && !s.findBar.open) {
        closeSearchPanel(view);
        editor.clearFindScopes();
        if (s.findBar.inSelection) setBar({ inSelection: false });
        view.focus();
      }
      if (s.activeId !== old.activeId && s.findBar.inSelection) {
        editor.clearFindScopes();
        setBar({ inSelection: false });
      }
      if (s.findBar.open && s.findBar.replace && !old.findBar.replace) refs.replace.current?.focus();
    });
  }, [view]);

  useEffect(() => bus.on('find.focus', () => focusQueryField(refs)), []);

  // A change of the fields sets the query, moves to the nearest match and counts.
  useEffect(() => {
    if (!fields.open) return;
    const query = findBarQuery(fields);
    setQueryOn(view, query);
    if (query.valid && fields.query !== '') selectNearestMatch(view, query);
    recount(view, cache.current);
  }, [
    view,
    fields.open,
    fields.query,
    fields.regex,
    fields.caseSensitive,
    fields.wholeWord,
    fields.replaceText,
    fields.inSelection,
  ]);

  // Edits and selection moves recount, at most once per frame.
  useEffect(() => {
    let frame = 0;
    const off = editor.onDocUpdate((_docId, update) => {
      if (update.view !== view || !bar().open || !(update.docChanged || update.selectionSet)) return;
      if (update.docChanged) cache.current.list = null;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => recount(view, cache.current));
    });
    return () => {
      off();
      cancelAnimationFrame(frame);
    };
  }, [view]);
}

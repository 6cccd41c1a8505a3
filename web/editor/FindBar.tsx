// The find and replace bar over the focused pane. It drives CodeMirror's search
// state (whose own panel stays hidden): the store's `findBar` holds the fields,
// and while the bar is open every change of them, of the text or of the
// selection recounts the matches.

import { useEffect, useLayoutEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { ArrowDown, ArrowUp, CaseUpper, Replace, ReplaceAll, TextSelect, X } from 'lucide-react';
import { closeSearchPanel, findNext, findPrevious, openSearchPanel, replaceAll, replaceNext } from '@codemirror/search';
import type { EditorView } from '@codemirror/view';
import { MatchToggles, QueryField, QueryToggle, ReplaceExpander } from '../app/ui/QueryField';
import { insertLineBreak } from '../core/lineBreak';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { hasFindScopes, scopeFromSelection } from './findScope';
import {
  countForReplaceAll,
  countText,
  countWith,
  findBarQuery,
  queryInvalid,
  replaceAllPreservingCase,
  replacedMessage,
  replaceNextPreservingCase,
  replacementMode,
  selectNearestMatch,
  setQueryOn,
  type MatchList,
} from './findQuery';
import { HistoryMenu, openHistoryFromField } from './HistoryMenu';
import { editor } from './manager';
import { searchHistory } from './searchHistory';
import type { FindBarState } from './state';

export const FIND_MESSAGE_MS = 2_500;
const MAX_QUERY_ROWS = 5;

function bar(): FindBarState {
  return appStore.getState().findBar;
}

function setBar(patch: Partial<FindBarState>): void {
  appStore.getState().setFindBar(patch);
}

/** Recounts the matches in the view for the bar's current fields; `list` caches the matches of one text. */
function recount(view: EditorView, cache: { list: MatchList | null }): void {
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

export function replaceOne(view: EditorView): void {
  const fields = bar();
  if (fields.query === '' || queryInvalid(fields)) return;
  addToHistory(true);
  if (!fields.preserveCase) replaceNext(view);
  else if (!view.state.readOnly) replaceNextPreservingCase(view, findBarQuery(fields), replacementMode(fields));
}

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

const FIND_BAR_TEXTS = {
  caseSensitive: { title: 'Match Case (Alt+C)', label: 'Match Case' },
  wholeWord: { title: 'Match Whole Word (Alt+W)', label: 'Match Whole Word' },
  regex: { title: 'Use Regular Expression (Alt+R)', label: 'Use Regular Expression' },
} as const;

function rowsOf(text: string): number {
  if (!/[\r\n]/.test(text)) return 1;
  return Math.min(MAX_QUERY_ROWS, text.split(/\r\n|\r|\n/).length);
}

/** The bar for the focused pane's view. */
export function FindBar({ view }: { view: EditorView }) {
  const fields = appStore((s) => s.findBar);
  const queryRef = useRef<HTMLTextAreaElement>(null);
  const replaceRef = useRef<HTMLTextAreaElement>(null);
  const queryWrap = useRef<HTMLDivElement>(null);
  const replaceWrap = useRef<HTMLDivElement>(null);
  const cache = useRef<{ list: MatchList | null }>({ list: null });
  const invalid = queryInvalid(fields);

  const focusQuery = () => {
    queryRef.current?.focus();
    queryRef.current?.select();
  };

  // Opening: a stale in-selection mode ends, result marks go, CodeMirror's search opens.
  useLayoutEffect(() => {
    if (!fields.open) return;
    if (bar().inSelection && !hasFindScopes(view.state)) setBar({ inSelection: false });
    editor.clearResultHighlights();
    openSearchPanel(view);
    focusQuery();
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
      if (s.findBar.open && s.findBar.replace && !old.findBar.replace) replaceRef.current?.focus();
    });
  }, [view]);

  useEffect(() => bus.on('find.focus', focusQuery), []);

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

  if (!fields.open) return null;

  const empty = fields.query === '';
  const toggles = (e: ReactKeyboardEvent) => {
    if (!e.altKey || e.ctrlKey || e.metaKey) return false;
    const map: Record<string, keyof FindBarState> = {
      KeyC: 'caseSensitive',
      KeyW: 'wholeWord',
      KeyR: 'regex',
      KeyP: 'preserveCase',
    };
    const key = map[e.code];
    if (!key) return false;
    setBar({ [key]: !bar()[key] } as Partial<FindBarState>);
    return true;
  };

  const onBarKeyDown = (e: ReactKeyboardEvent) => {
    // Keys typed into the bar never reach the application's shortcuts.
    e.stopPropagation();
    if (toggles(e)) e.preventDefault();
  };

  const onQueryKeyDown = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && e.ctrlKey && !e.altKey) {
      insertLineBreak(e.currentTarget, (query) => setBar({ query }));
    } else if (e.key === 'Enter' && !e.ctrlKey && !e.altKey) {
      stepMatch(view, !e.shiftKey);
    } else if (e.key === 'ArrowDown' && e.altKey) {
      if (!openHistoryFromField(e.currentTarget)) return;
    } else if (e.key === 'Escape') {
      closeFindBar();
    } else return;
    e.preventDefault();
  };

  const onReplaceKeyDown = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && e.ctrlKey && e.altKey) replaceEvery(view);
    else if (e.key === 'Enter' && !e.ctrlKey && !e.altKey && !e.shiftKey) replaceOne(view);
    else if (e.key === 'ArrowDown' && e.altKey) {
      if (!openHistoryFromField(e.currentTarget)) return;
    } else if (e.key === 'Escape') closeFindBar();
    else return;
    e.preventDefault();
  };

  const count = countText(fields.count, invalid);
  return (
    <div className="find-bar" role="search" aria-label="Find and replace" onKeyDown={onBarKeyDown}>
      <div className="find-row">
        <ReplaceExpander
          open={fields.replace}
          titles={{ show: 'Show replace (Ctrl+H)', hide: 'Hide replace' }}
          showLabel="Show replace"
          onToggle={() => setBar({ replace: !fields.replace })}
        />
        <QueryField
          frameRef={queryWrap}
          invalid={invalid}
          history="keys"
          clear={{
            label: 'Clear find',
            shown: !empty,
            onClear: () => {
              setBar({ query: '' });
              queryRef.current?.focus();
            },
          }}
          tools={
            <>
              <HistoryMenu kind="find" anchor={queryWrap} field={queryRef} onPick={(query) => setBar({ query })} />
              <MatchToggles
                on={{ caseSensitive: fields.caseSensitive, wholeWord: fields.wholeWord, regex: fields.regex }}
                texts={FIND_BAR_TEXTS}
                onToggle={(option) => setBar({ [option]: !fields[option] })}
              />
              <QueryToggle
                on={fields.inSelection}
                title={'Find in Selection (Alt+L)\nWith nothing selected: the cursor\'s line'}
                label="Find in Selection"
                onToggle={() => toggleFindInSelection(view)}
              >
                <TextSelect size={15} aria-hidden="true" />
              </QueryToggle>
            </>
          }
        >
          <textarea
            ref={queryRef}
            className="find-input"
            rows={rowsOf(fields.query)}
            placeholder="Find (Ctrl+Enter: newline)"
            aria-label="Find"
            aria-invalid={invalid}
            spellCheck={false}
            value={fields.query}
            onChange={(e) => setBar({ query: e.target.value })}
            onKeyDown={onQueryKeyDown}
          />
        </QueryField>
        <span className={`find-count${fields.count?.total === 0 && !invalid ? ' none' : ''}${invalid ? ' invalid' : ''}`} aria-live="polite">
          {count}
        </span>
        <button type="button" className="icon-btn xs" title="Previous Match (Shift+Enter)" aria-label="Previous Match" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => stepMatch(view, false)}>
          <ArrowUp size={14} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn xs" title="Next Match (Enter)" aria-label="Next Match" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => stepMatch(view, true)}>
          <ArrowDown size={14} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn xs" title="Close (Escape)" aria-label="Close" onClick={closeFindBar}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      {fields.replace ? (
        <div className="find-row">
          <span className="find-expand-space" />
          <QueryField
            frameRef={replaceWrap}
            history="keys"
            clear={{
              label: 'Clear replace',
              shown: fields.replaceText !== '',
              onClear: () => {
                setBar({ replaceText: '' });
                replaceRef.current?.focus();
              },
            }}
            tools={
              <>
                <HistoryMenu kind="replace" anchor={replaceWrap} field={replaceRef} onPick={(replaceText) => setBar({ replaceText })} />
                <QueryToggle
                  on={fields.preserveCase}
                  title={'Preserve Case (Alt+P)\nFOO → BAR, Foo → Bar, foo → bar'}
                  label="Preserve Case"
                  onToggle={() => setBar({ preserveCase: !fields.preserveCase })}
                >
                  <CaseUpper size={15} aria-hidden="true" />
                </QueryToggle>
              </>
            }
          >
            <textarea
              ref={replaceRef}
              className="find-input"
              rows={rowsOf(fields.replaceText)}
              placeholder={fields.regex ? 'Replace ($1, $&)' : 'Replace'}
              aria-label="Replace"
              spellCheck={false}
              value={fields.replaceText}
              onChange={(e) => setBar({ replaceText: e.target.value })}
              onKeyDown={onReplaceKeyDown}
            />
          </QueryField>
          <button type="button" className="icon-btn xs" title="Replace (Enter)" aria-label="Replace" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => replaceOne(view)}>
            <Replace size={14} aria-hidden="true" />
          </button>
          <button type="button" className="icon-btn xs" title="Replace All (Ctrl+Alt+Enter)" aria-label="Replace All" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => replaceEvery(view)}>
            <ReplaceAll size={14} aria-hidden="true" />
          </button>
        </div>
      ) : null}
    </div>
  );
}

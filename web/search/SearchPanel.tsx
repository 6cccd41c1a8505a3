// The Search panel: the query with its toggles and live check, the replace row, the scope
// buttons, the filters, the run row with its status line, and the results tree.

import { ChevronDown, ChevronRight, ChevronUp, Filter, FolderOpen, Info, Replace } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { preserveCaseToggle, QueryField, QueryOptions } from '../app/ui/QueryField';
import { useWindowListeners } from '../app/ui/useWindowListeners';
import { insertLineBreak } from '../core/lineBreak';
import { openDialog } from '../core/shell';
import { appStore } from '../core/store';
import { runCommand } from '../app/commands';
import { HistoryMenu } from '../editor';
import { useSearchLocal } from './local';
import {
  activeFilterCount,
  counted,
  filtersTitle,
  folderButtonLabel,
  rootsAreWholeFolders,
  rootsLabel,
  effectiveScope,
  folderScopeRoots,
} from './query';
import { ResultsTree } from './ResultsTree';
import { SearchFilters, useFilterTexts } from './SearchFilters';
import { useRegexCheck } from './useRegexCheck';
import { cancelSearch, clearResults, listenToSearchEvents, replaceAll, startSearch, step } from './run';
import { navigable, resultKey } from './results';
import type { SearchState } from './state';
import './search.css';

const TIPS = [
  'Enter — run search',
  'Ctrl+Enter — insert a newline (multi-line pattern)',
  'Regex mode: $1, $2 in Replace refer to capture groups',
  'Dot-matches-newline lets patterns span lines',
  'Results: ↑/↓ preview, Enter opens, ←/→ collapse/expand a file, F4 / Shift+F4 next/previous result',
  'Delete (or × on a row) leaves a result or a whole file out of Replace All',
  'Preserve Case (in Replace) keeps FOO / Foo / foo in step with what it replaces',
].join('\n');

const SEARCH_TEXTS = {
  caseSensitive: { title: 'Match Case' },
  wholeWord: { title: 'Match Whole Word' },
  regex: { title: 'Use Regular Expression' },
} as const;

function setSearch(p: Partial<SearchState>): void {
  appStore.getState().setSearch(p);
}
function setQuery(p: Partial<SearchState['query']>): void {
  const s = appStore.getState().search;
  setSearch({ query: { ...s.query, ...p } });
}

/** A small button whose tip shows on hover, or while pinned by a click. */
export function InfoTip({ text, label = 'More information' }: { text: string; label?: string }) {
  const [hover, setHover] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const shown = hover || pinned;
  useWindowListeners(pinned, {
    pointerdown: (e) => {
      if (!button.current?.contains(e.target as Node) && !tip.current?.contains(e.target as Node)) setPinned(false);
    },
    keydown: (e) => {
      if (e.key === 'Escape') {
        setPinned(false);
        setHover(false);
      }
    },
  });
  useEffect(() => {
    if (!shown || !button.current || !tip.current) return;
    const b = button.current.getBoundingClientRect();
    const t = tip.current.getBoundingClientRect();
    const left = Math.min(Math.max(8, b.left), window.innerWidth - 8 - t.width);
    let top = b.bottom + 6;
    if (top + t.height > window.innerHeight - 8) top = Math.max(8, b.top - 6 - t.height);
    setPlace({ left, top });
  }, [shown]);
  return (
    <>
      <button
        ref={button}
        type="button"
        className="icon-btn xs info-tip"
        aria-label={label}
        aria-expanded={shown}
        onPointerEnter={() => setHover(true)}
        onPointerLeave={() => setHover(false)}
        onClick={() => setPinned((p) => !p)}
      >
        <Info size={14} aria-hidden="true" />
      </button>
      {shown ? (
        <div
          ref={tip}
          role="tooltip"
          className="info-tip-text"
          style={place ? { left: place.left, top: place.top } : { visibility: 'hidden' }}
          onPointerEnter={() => setHover(true)}
          onPointerLeave={() => setHover(false)}
        >
          {text}
        </div>
      ) : null}
    </>
  );
}

function statusLine(s: SearchState, replaceMessage: string | null): { text: string; danger?: boolean; undo?: boolean } | null {
  if (s.error) return { text: s.error, danger: true };
  if (s.running) return { text: `Searching… ${s.totalMatches.toLocaleString()} found` };
  if (replaceMessage) return { text: replaceMessage, undo: true };
  const fileCount = s.files.length;
  if (s.totalMatches > 0 || fileCount > 0) {
    let t = `${counted(s.totalMatches, 'result')} in ${counted(fileCount, 'file')}`;
    if (s.cancelled) t += ` (cancelled, stopped after ${counted(s.filesSearched, 'file')})`;
    else if (s.truncated) t += ' (limit reached)';
    if (s.leftOut > 0) t += ` · ${s.leftOut.toLocaleString()} left out`;
    return { text: t };
  }
  if (s.leftOut > 0) return { text: `All ${counted(s.leftOut, 'result')} left out` };
  if (s.cancelled) return { text: `Cancelled after ${counted(s.filesSearched, 'file')}` };
  if (s.filesSearched > 0) return { text: `No results in ${counted(s.filesSearched, 'file')}` };
  return null;
}

/** The Preserve Case toggle's face in this panel. */
function PreserveCaseGlyph() {
  return (
    <span className="search-ab" aria-hidden="true">
      AB
    </span>
  );
}

export function SearchPanel() {
  const s = appStore((st) => st.search);
  const docs = appStore((st) => st.docs);
  const activeId = appStore((st) => st.activeId);
  const folder = appStore((st) => st.folder);
  const extraFolders = appStore((st) => st.extraFolders);
  const replaceUndo = appStore((st) => st.replaceUndo);
  const loc = useSearchLocal();
  const queryRef = useRef<HTMLTextAreaElement>(null);
  const queryWrap = useRef<HTMLDivElement>(null);
  const replaceRef = useRef<HTMLInputElement>(null);
  const replaceWrap = useRef<HTMLDivElement>(null);
  const filterTexts = useFilterTexts(s.query);

  useEffect(() => listenToSearchEvents(), []);

  const active = docs.find((d) => d.id === activeId);
  const folders = folder === null ? [] : [folder, ...extraFolders];
  const scope = effectiveScope(s.scope, active !== undefined, docs.length > 0);
  const q = s.query;
  const { invalid, message } = useRegexCheck(q);

  // The field grows with its text from 30 to 156 pixels, then scrolls.
  useEffect(() => {
    const field = queryRef.current;
    if (!field) return;
    field.style.height = '30px';
    field.style.height = `${Math.min(156, Math.max(30, field.scrollHeight + 2))}px`;
  }, [q.pattern]);

  const canSearch = q.pattern !== '' && !invalid;

  const roots = folderScopeRoots(s.treeTargets.map((t) => t.path), folders);
  const whole = rootsAreWholeFolders(roots, folders);
  const filterCount = activeFilterCount(q, scope === 'folder' || scope === 'custom');
  const status = statusLine(s, loc.replaceMessage);
  const all = navigable(s.files);
  const activeIndex = s.activeKey ? all.findIndex((m) => resultKey(m) === s.activeKey) : -1;

  const onQueryKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.altKey && e.key === 'ArrowDown') {
      e.preventDefault();
      queryWrap.current?.querySelector<HTMLButtonElement>('[data-history-button]')?.click();
    } else if (e.key === 'Enter' && e.ctrlKey) {
      e.preventDefault();
      insertLineBreak(e.currentTarget, (pattern) => setQuery({ pattern }));
    } else if (e.key === 'Enter' && !e.shiftKey && !e.altKey) {
      e.preventDefault();
      if (canSearch) void startSearch();
    } else if (e.key === 'ArrowDown' && !q.pattern.includes('\n') && s.files.length > 0) {
      e.preventDefault();
      document.querySelector<HTMLElement>('.search-results [data-row-key]')?.focus();
    }
  };

  const pickFolders = async () => {
    const chosen = await openDialog({ directory: true, multiple: true, title: 'Search in folders' }).catch(() => null);
    const list = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (list.length > 0) setSearch({ scope: 'custom', customRoots: list });
  };

  const folderTitle =
    folders.length === 0
      ? 'No folder open'
      : `Search ${roots.join('\n')}\n\nClick files or folders in the Explorer (Ctrl / Shift for several) to search them instead.`;

  return (
    <div className="search-panel">
      <div className="sidebar-header search-header">
        <span className="sidebar-title">Find in Files</span>
        <InfoTip text={TIPS} label="Search tips" />
        <span className="search-spacer" />
        {s.files.length > 0 || s.totalMatches > 0 || s.leftOut > 0 ? (
          <button type="button" className="btn search-clear" onClick={clearResults}>
            Clear results
          </button>
        ) : null}
      </div>

      <div className="search-query-row">
        <button
          type="button"
          className="icon-btn xs"
          title={s.showReplace ? 'Hide replace' : 'Show replace'}
          aria-label={s.showReplace ? 'Hide replace' : 'Show replace'}
          aria-expanded={s.showReplace}
          onClick={() => setSearch({ showReplace: !s.showReplace })}
        >
          {s.showReplace ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </button>
        <QueryField
          frameRef={queryWrap}
          invalid={invalid}
          history="menu"
          clear={{ label: 'Clear search', shown: q.pattern !== '', onClear: () => setQuery({ pattern: '' }) }}
          tools={
            <>
              <HistoryMenu kind="find" anchor={queryWrap} field={queryRef} onPick={(pattern) => setQuery({ pattern })} />
              <QueryOptions
                match={{
                  on: { caseSensitive: q.caseSensitive, wholeWord: q.wholeWord, regex: q.isRegex },
                  texts: SEARCH_TEXTS,
                  onToggle: (option) => setQuery(option === 'regex' ? { isRegex: !q.isRegex } : { [option]: !q[option] }),
                }}
              />
            </>
          }
        >
          <textarea
            ref={queryRef}
            className="search-query"
            placeholder="Search"
            spellCheck={false}
            rows={1}
            aria-label="Search"
            aria-invalid={invalid}
            value={q.pattern}
            onChange={(e) => setQuery({ pattern: e.target.value })}
            onKeyDown={onQueryKey}
          />
        </QueryField>
      </div>
      {message ? (
        <div className="search-invalid" role="alert">
          {message}
        </div>
      ) : null}

      {s.showReplace ? (
        <div className="search-replace-row">
          <QueryField
            frameRef={replaceWrap}
            history="menu"
            clear={{ label: 'Clear replace', shown: s.replacement !== '', onClear: () => setSearch({ replacement: '' }) }}
            tools={
              <>
                <HistoryMenu kind="replace" anchor={replaceWrap} field={replaceRef} onPick={(replacement) => setSearch({ replacement })} />
                <QueryOptions own={[preserveCaseToggle(q.preserveCase, () => setQuery({ preserveCase: !q.preserveCase }), { icon: PreserveCaseGlyph })]} />
              </>
            }
          >
            <input
              ref={replaceRef}
              className="search-replacement"
              placeholder={q.isRegex ? 'Replace ($1 groups)' : 'Replace'}
              aria-label="Replace"
              spellCheck={false}
              value={s.replacement}
              onChange={(e) => setSearch({ replacement: e.target.value })}
              onKeyDown={(e) => {
                if (e.altKey && e.key === 'ArrowDown') {
                  e.preventDefault();
                  replaceWrap.current?.querySelector<HTMLButtonElement>('[data-history-button]')?.click();
                } else if (e.key === 'Enter') {
                  e.preventDefault();
                  if (canSearch) void startSearch();
                }
              }}
            />
          </QueryField>
          <button
            type="button"
            className="btn search-replace-all"
            disabled={s.files.length === 0 || s.running || loc.replacing}
            onClick={() => void replaceAll()}
          >
            <Replace size={14} aria-hidden="true" /> Replace All in results
          </button>
        </div>
      ) : null}

      <div className="search-scopes" role="group" aria-label="Search in">
        {active ? (
          <button type="button" className={`search-scope${scope === 'doc' ? ' on' : ''}`} aria-pressed={scope === 'doc'} title={`Search ${active.name}`} onClick={() => setSearch({ scope: 'doc' })}>
            Current File
          </button>
        ) : null}
        {docs.length > 0 ? (
          <button type="button" className={`search-scope${scope === 'open' ? ' on' : ''}`} aria-pressed={scope === 'open'} title="Search every open tab" onClick={() => setSearch({ scope: 'open' })}>
            Open Files
          </button>
        ) : null}
        <button type="button" className={`search-scope${scope === 'folder' ? ' on' : ''}`} aria-pressed={scope === 'folder'} title={folderTitle} onClick={() => setSearch({ scope: 'folder' })}>
          {folderButtonLabel(roots, folders, s.treeTargets)}
        </button>
        <button
          type="button"
          className={`search-scope${scope === 'custom' ? ' on' : ''}`}
          aria-pressed={scope === 'custom'}
          title={s.customRoots.length ? s.customRoots.join('\n') : 'Pick folders to search'}
          onClick={() => void pickFolders()}
        >
          <FolderOpen size={13} aria-hidden="true" />
          {s.customRoots.length ? counted(s.customRoots.length, 'folder') : 'Choose…'}
        </button>
        <span className="search-spacer" />
        <button
          type="button"
          className={`icon-btn xs search-filters-btn${s.showFilters ? ' on' : ''}`}
          title={filtersTitle(filterCount)}
          aria-label={filtersTitle(filterCount)}
          aria-expanded={s.showFilters}
          onClick={() => setSearch({ showFilters: !s.showFilters })}
        >
          <Filter size={14} aria-hidden="true" />
          {filterCount ? <span className="search-badge">{filterCount}</span> : null}
        </button>
      </div>

      {scope === 'folder' && folders.length > 0 ? (
        <div className="search-roots" title={roots.join('\n')}>
          In {whole && folders.length > 1 ? `${folders.length} folders: ${folders.map((f) => f.split('/').pop()).join(', ')}` : rootsLabel(roots, folders)}
          {!whole ? (
            <button type="button" className="link-btn" title={`Search all of ${folders.join('\n')}`} onClick={() => setSearch({ treeTargets: [] })}>
              {folders.length > 1 ? 'All folders' : 'Whole folder'}
            </button>
          ) : null}
        </div>
      ) : null}

      {s.showFilters ? <SearchFilters q={q} inFolders={scope === 'folder' || scope === 'custom'} texts={filterTexts} /> : null}

      <div className="search-run-row">
        {s.running ? (
          <button type="button" className="btn" onClick={cancelSearch}>
            Cancel
          </button>
        ) : (
          <button type="button" className="btn btn-primary" disabled={!canSearch} onClick={() => void startSearch()}>
            Search
          </button>
        )}
        <span className={`search-status${status?.danger ? ' danger' : ''}${status?.undo ? ' message' : ''}`}>
          {status?.text}
          {status?.undo && replaceUndo ? (
            <>
              {' · '}
              <button type="button" className="link-btn" onClick={() => void runCommand('find.undoReplaceInFiles')}>
                Undo
              </button>
            </>
          ) : null}
        </span>
        {activeIndex >= 0 ? (
          <span className="search-result-bar">
            <span aria-live="polite">
              {(activeIndex + 1).toLocaleString()} of {all.length.toLocaleString()}
            </span>
            <button type="button" className="icon-btn xs" title="Previous result (Shift+F4)" aria-label="Previous result" onClick={() => step(-1)}>
              <ChevronUp size={14} />
            </button>
            <button type="button" className="icon-btn xs" title="Next result (F4)" aria-label="Next result" onClick={() => step(1)}>
              <ChevronDown size={14} />
            </button>
          </span>
        ) : null}
      </div>
      {s.running ? <div className="search-progress" role="progressbar" aria-label="Searching" /> : null}
      <ResultsTree />
    </div>
  );
}



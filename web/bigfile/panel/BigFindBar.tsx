// The large-file find bar: lists every match of the query in the whole document,
// steps through them into the line list, and replaces all of them after asking.

import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { CaseUpper, ArrowDown, ArrowUp, WrapText, X } from 'lucide-react';
import { ask } from '../../core/dialogs';
import { appStore } from '../../core/store';
import type { DocumentRecord } from '../../files';
import { timeBigOperation } from '../timing';
import { big, type BigMatch } from '../api';
import type { BigViewerController } from '../controller';
import { MatchToggles, QueryField, QueryToggle, ReplaceExpander } from '../../app/ui/QueryField';
import { lineRange, previewRange } from './matchColumns';
import {
  findCountText,
  findTimingLabel,
  queryFromSelection,
  replacedMessage,
  replaceQuery,
  replaceTimingLabel,
  restoredFind,
  RESULTS_SHOWN,
  searchQuery,
  stepped,
  withoutResults,
  withResults,
  type BigFindState,
  MATCH_KEYS,
  MATCH_TEXTS,
} from './findState';

const grouped = new Intl.NumberFormat();

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

/** The browser's selection when it lies within one row of this viewer's line list. */
function selectionInOneRow(root: HTMLElement | null): string | null {
  const selection = window.getSelection();
  if (!root || !selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const rowOf = (node: Node | null) => (node instanceof Element ? node : node?.parentElement)?.closest('.big-row');
  const row = rowOf(selection.anchorNode);
  const list = row?.closest('.bigview');
  if (!row || row !== rowOf(selection.focusNode) || !list || !list.contains(root)) return null;
  return selection.toString();
}

function Preview({ match }: { match: BigMatch }) {
  const range = previewRange(match);
  const text = match.preview;
  if (!range) return <span className="big-find-preview">{text}</span>;
  return (
    <span className="big-find-preview">
      {text.slice(0, range.start)}
      <mark className="hl">{text.slice(range.start, range.end)}</mark>
      {text.slice(range.end)}
    </span>
  );
}

export interface BigFindBarProps {
  doc: DocumentRecord;
  viewer: BigViewerController;
  focusList: () => void;
  /** Replace All changed the document. */
  onReplaced: () => void;
}

export function BigFindBar({ doc, viewer, focusList, onReplaced }: BigFindBarProps) {
  const [find, setFindLocal] = useState<BigFindState>(() => restoredFind(viewer.findState()));
  const [busy, setBusy] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const queryRef = useRef<HTMLInputElement>(null);
  const findRef = useRef(find);
  const docRef = useRef(doc);
  docRef.current = doc;

  const setFind = (next: BigFindState | ((old: BigFindState) => BigFindState)) => {
    const value = typeof next === 'function' ? next(findRef.current) : next;
    findRef.current = value;
    viewer.setFindState(value);
    setFindLocal(value);
  };

  const jump = (match: BigMatch) => {
    const bigId = docRef.current.bigId;
    if (bigId === undefined) return;
    const stillCurrent = () => findRef.current.results[findRef.current.current] === match;
    lineRange(bigId, match).then(
      (range) => {
        if (stillCurrent()) viewer.revealLine(match.line + 1, range ? { fromCol: range.start, toCol: range.end } : undefined);
      },
      () => {
        if (stillCurrent()) viewer.revealLine(match.line + 1);
      },
    );
  };

  const dropResults = () => setFind((f) => withoutResults(f));

  const close = () => {
    setFind((f) => withoutResults({ ...f, open: false }));
    focusList();
  };

  const step = (forward: boolean) => {
    const next = stepped(findRef.current, forward);
    if (next === findRef.current) return;
    setFind(next);
    jump(next.results[next.current]!);
  };

  const findAll = async () => {
    const current = findRef.current;
    const bigId = docRef.current.bigId;
    if (current.query === '' || busy || bigId === undefined) return;
    setBusy(true);
    try {
      const result = await timeBigOperation(docRef.current.id, docRef.current.size ?? 0, (r) => findTimingLabel(r.total), () =>
        big.search(bigId, searchQuery(current)),
      );
      const next = withResults(findRef.current, result);
      setFind(next);
      if (next.current >= 0) jump(next.results[0]!);
    } catch (error) {
      setFind((f) => withoutResults(f));
      toast(String(error), 'error');
    } finally {
      setBusy(false);
    }
  };

  const replaceAll = async () => {
    const current = findRef.current;
    const tab = docRef.current;
    const bigId = tab.bigId;
    if (current.query === '' || busy || bigId === undefined) return;
    const yes = await ask(
      'Replace all occurrences?',
      `This rewrites the whole ${tab.name} into a new working copy on disk (the original is untouched until you save). Undo history is reset.`,
      [
        { label: 'Replace All', kind: 'primary', default: true, value: true },
        { label: 'Cancel', cancel: true, value: false },
      ],
      false,
    );
    if (!yes) return;
    setBusy(true);
    try {
      const count = await timeBigOperation(tab.id, tab.size ?? 0, replaceTimingLabel, () =>
        big.replaceAll(bigId, replaceQuery(findRef.current), findRef.current.replacement),
      );
      toast(replacedMessage(count), 'success');
      viewer.refresh();
      dropResults();
      onReplaced();
      const info = await big.info(bigId);
      appStore.getState().updateDoc(tab.id, { bigInfo: info, dirty: info.dirty });
    } catch (error) {
      toast(String(error), 'error');
    } finally {
      setBusy(false);
    }
  };

  const actions = useRef({ step, close, findAll });
  actions.current = { step, close, findAll };

  useEffect(() => {
    const offs = [
      viewer.onFindRequest((request) => {
        if (request.kind === 'next') return actions.current.step(true);
        if (request.kind === 'prev') return actions.current.step(false);
        const seed = queryFromSelection(selectionInOneRow(rootRef.current));
        setFind((f) => ({ ...f, open: true, replace: request.replace, ...(seed !== null ? { query: seed, searched: false } : {}) }));
        setTimeout(() => {
          queryRef.current?.focus();
          queryRef.current?.select();
        }, 30);
      }),
      viewer.onEscape(() => {
        if (!findRef.current.open) return false;
        actions.current.close();
        return true;
      }),
      viewer.onEdited(() => setFind((f) => withoutResults(f))),
    ];
    return () => offs.forEach((off) => off());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [viewer]);

  // The rows that hold a result are marked in the line list.
  useEffect(() => {
    viewer.setHitLines(find.results.length > 0 ? new Set(find.results.map((m) => m.line + 1)) : null);
  }, [viewer, find.results]);
  useEffect(() => () => viewer.setHitLines(null), [viewer]);

  if (!find.open) return <div ref={rootRef} hidden />;

  const indexing = doc.bigInfo ? !doc.bigInfo.indexed : true;
  const noQuery = find.query === '';
  const onQueryKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void findAll();
    } else if (e.key === 'F3') {
      e.preventDefault();
      step(!e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };
  const shown = find.results.slice(0, RESULTS_SHOWN);

  return (
    <div ref={rootRef} className="find-bar big-find" role="search" aria-label="Find in large file">
      <div className="find-row">
        <ReplaceExpander
          open={find.replace}
          titles={{ show: 'Show Replace', hide: 'Hide Replace' }}
          onToggle={() => setFind((f) => ({ ...f, replace: !f.replace }))}
        />
        <QueryField
          tools={
            <>
              <MatchToggles
                on={{ caseSensitive: find.cs, wholeWord: find.word, regex: find.regex }}
                texts={MATCH_TEXTS}
                iconSize={14}
                onToggle={(option) => setFind((f) => ({ ...f, [MATCH_KEYS[option]]: !f[MATCH_KEYS[option]] }))}
              />
              <QueryToggle
                on={find.regex && find.dotAll}
                title="Dot Matches Newline (regex)"
                disabled={!find.regex}
                onToggle={() => setFind((f) => ({ ...f, dotAll: !f.dotAll }))}
              >
                <WrapText size={14} aria-hidden="true" />
              </QueryToggle>
            </>
          }
          input={{
            inputRef: queryRef,
            label: 'Find in large file',
            placeholder: 'Find in large file (Enter)',
            value: find.query,
            onValue: (query) => setFind((f) => ({ ...f, query, searched: false })),
            onKeyDown: onQueryKeyDown,
          }}
        />
        <span className={`find-count${find.searched && find.results.length === 0 && !busy ? ' none' : ''}`} aria-live="polite">
          {findCountText(find, busy)}
        </span>
        <button type="button" className="big-button big-find-all" disabled={noQuery || busy} onClick={() => void findAll()}>
          Find All
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Previous (Shift+F3)"
          aria-label="Previous (Shift+F3)"
          disabled={find.results.length === 0}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => step(false)}
        >
          <ArrowUp size={14} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Next (F3)"
          aria-label="Next (F3)"
          disabled={find.results.length === 0}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => step(true)}
        >
          <ArrowDown size={14} aria-hidden="true" />
        </button>
        <button type="button" className="icon-btn xs" title="Close (Esc)" aria-label="Close (Esc)" onClick={close}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      {find.replace && (
        <div className="find-row">
          <span className="find-expand-space" />
          <QueryField
            tools={
              <QueryToggle
                on={find.keepCase ?? false}
                title={'Preserve Case\nFOO → BAR, Foo → Bar, foo → bar'}
                onToggle={() => setFind((f) => ({ ...f, keepCase: !(f.keepCase ?? false) }))}
              >
                <CaseUpper size={14} aria-hidden="true" />
              </QueryToggle>
            }
          >
            <input
              className="find-input"
              placeholder="Replace ($1 groups with regex)"
              aria-label="Replace"
              spellCheck={false}
              value={find.replacement}
              onChange={(e) => {
                const replacement = e.target.value;
                setFind((f) => ({ ...f, replacement }));
              }}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.preventDefault();
                  e.stopPropagation();
                  close();
                }
              }}
            />
          </QueryField>
          <button
            type="button"
            className="big-button big-replace-all"
            title="Replace all occurrences in the file"
            disabled={noQuery || busy || indexing}
            onClick={() => void replaceAll()}
          >
            Replace All
          </button>
        </div>
      )}
      {shown.length > 0 && (
        <ul className="big-find-results" aria-label="Results">
          {shown.map((match, k) => (
            <li
              key={k}
              className={k === find.current ? 'active' : undefined}
              aria-current={k === find.current}
              onClick={() => {
                setFind((f) => ({ ...f, current: k }));
                jump(match);
              }}
            >
              <span className="big-find-ln">{grouped.format(match.line + 1)}</span>
              <Preview match={match} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// The filter panel under the line list: shows only the lines that match (or do
// not match) a query, page by page from the back end's filter, follows the
// document as follow mode finds new lines, and jumps the line list to the line
// under its cursor.

import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { X, EyeOff } from 'lucide-react';
import type { DocumentRecord } from '../../files';
import { big } from '../api';
import { GridHeader, type Field, type GridSeparator, type LineKind } from '../colour';
import { FilterPages, FILTER_PAGE_LINES } from './filterPages';
import { FilterRow } from './FilterRow';
import { useFilterRun } from './useFilterRun';
import {
  filterStatus,
  listGeometry,
  LOG_PRESETS,
  presetQuery,
  rowsAt,
  scrollTopFor,
} from './filterState';
import { bigMatchToggles, type BigMatchKey } from './findState';
import { QueryField, QueryOptions } from '../../app/ui/QueryField';

const DEFAULT_PANEL_HEIGHT = 240;

export interface FilterGrid {
  separator: GridSeparator;
  widths: readonly number[];
  header: readonly Field[] | null;
}

export interface LineFilterPanelProps {
  doc: DocumentRecord;
  lang: LineKind | null;
  rowH: number;
  /** Changes whenever the document's content changed (edits, undo, redo, Replace All). */
  version: number;
  /** 0-based line of the document. */
  onJump: (line: number) => void;
  onClose: () => void;
  /** The last filter count follow mode reported, with a running number so equal counts still arrive. */
  growth: { total: number; seq: number } | null;
  grid: FilterGrid | null;
}

export function LineFilterPanel({ doc, lang, rowH, version, onJump, onClose, growth, grid }: LineFilterPanelProps) {
  const bigId = doc.bigId;
  const [cursor, setCursor] = useState(-1);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(DEFAULT_PANEL_HEIGHT);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const pages = useRef(new FilterPages()).current;
  const fieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const stickToEnd = useRef(false);
  const { query, setQuery, applied, count, setCount, busy, error, apply } = useFilterRun({
    doc,
    version,
    pages,
    onFresh: () => {
      setCursor(-1);
      setScrollTop(0);
      if (listRef.current) listRef.current.scrollTop = 0;
    },
  });
  const countRef = useRef(count);
  countRef.current = count;

  const docLines = doc.bigInfo?.totalLines ?? 0;
  const listShown = count !== null && error === null;
  const indexed = doc.bigInfo?.indexed ?? false;

  useEffect(() => {
    fieldRef.current?.focus();
  }, []);

  useEffect(() => {
    if (count !== null) {
      pages.dropIncomplete(count);
      redraw();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [indexed, docLines]);

  // Growth from follow mode: the old end is fetched again; a list scrolled to its end stays there.
  useEffect(() => {
    const old = countRef.current;
    if (!growth || old === null || growth.total === old) return;
    const list = listRef.current;
    stickToEnd.current = list !== null && list.scrollTop + list.clientHeight >= list.scrollHeight - 2 * rowH;
    pages.grew(old);
    setCount(growth.total);
  }, [growth, rowH, pages]);

  useLayoutEffect(() => {
    if (!stickToEnd.current || count === null) return;
    stickToEnd.current = false;
    const list = listRef.current;
    if (!list) return;
    const bottom = listGeometry(count, height, rowH).spacer - list.clientHeight;
    list.scrollTop = bottom;
    setScrollTop(list.scrollTop);
  }, [count, height, rowH]);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const observer = new ResizeObserver(() => setHeight(list.clientHeight || DEFAULT_PANEL_HEIGHT));
    observer.observe(list);
    return () => observer.disconnect();
  }, [listShown]);

  // Paging: the pages of the rows in view (and 5 more each side) that are neither cached nor loading.
  const total = count ?? 0;
  const { top, first, end } = rowsAt(total, height, rowH, scrollTop);
  useEffect(() => {
    if (count === null || bigId === undefined) return;
    for (const page of pages.claim(first, end)) {
      const generation = pages.generation;
      big.filterLines(bigId, page * FILTER_PAGE_LINES, FILTER_PAGE_LINES).then(
        (answer) => {
          if (pages.store(page, generation, answer.lines)) redraw();
        },
        () => pages.failed(page, generation),
      );
    }
  });

  const moveCursor = (to: number) => {
    if (total === 0) return;
    const next = Math.min(total - 1, Math.max(0, to));
    setCursor(next);
    const list = listRef.current;
    if (list) {
      const visible = Math.max(1, Math.floor(height / rowH));
      const topRow = Math.floor(top);
      let wantTop = topRow;
      if (next < topRow) wantTop = next;
      else if (next >= topRow + visible) wantTop = next - visible + 1;
      if (wantTop !== topRow) {
        list.scrollTop = scrollTopFor(total, height, rowH, wantTop);
        setScrollTop(list.scrollTop);
      }
    }
    const row = pages.row(next);
    if (row) onJump(row[0]);
  };

  const onListKeyDown = (e: ReactKeyboardEvent) => {
    const pageRows = Math.max(1, Math.floor(height / rowH) - 1);
    const moves: Record<string, number> = {
      ArrowDown: cursor + 1,
      ArrowUp: cursor - 1,
      PageDown: cursor + pageRows,
      PageUp: cursor - pageRows,
      Home: 0,
      End: total - 1,
    };
    if (e.key in moves) {
      e.preventDefault();
      moveCursor(moves[e.key]!);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };

  const close = () => {
    if (bigId !== undefined) big.filterClear(bigId).catch(() => undefined);
    onClose();
  };

  const onFieldKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void apply(query);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    } else if (e.key === 'ArrowDown' && count !== null && count > 0) {
      e.preventDefault();
      listRef.current?.focus();
      moveCursor(Math.max(0, cursor));
    }
  };

  const toggle = (key: BigMatchKey) => setQuery((q) => ({ ...q, [key]: !q[key] }));
  const toggleInvert = () => {
    if (query.pattern === '') return;
    const next = { ...query, invert: !query.invert };
    setQuery(next);
    void apply(next);
  };

  const status = filterStatus({ busy, error, count, applied });
  const geometry = listGeometry(total, height, rowH);

  const rows = [];
  for (let rank = first; rank < end; rank++) {
    rows.push(
      <FilterRow
        key={rank}
        doc={doc}
        rank={rank}
        entry={pages.row(rank)}
        total={total}
        cursor={rank === cursor}
        y={Math.round(scrollTop + (rank - top) * rowH)}
        rowH={rowH}
        lang={lang}
        grid={grid}
        onPress={() => {
          listRef.current?.focus();
          moveCursor(rank);
        }}
      />,
    );
  }

  return (
    <section className="big-filter" aria-label="Filter lines">
      <div className="big-filter-bar">
        <QueryField
          tools={
            <QueryOptions
              iconSize={14}
              match={bigMatchToggles(query, toggle)}
              own={[{ on: query.invert, title: 'Hide matching lines (show the rest)', icon: EyeOff, onToggle: toggleInvert }]}
            />
          }
          input={{
            inputRef: fieldRef,
            label: 'Filter lines',
            placeholder: 'Filter lines (Enter)',
            value: query.pattern,
            onValue: (pattern) => setQuery((q) => ({ ...q, pattern })),
            onKeyDown: onFieldKeyDown,
          }}
        />
        {lang === 'log' &&
          LOG_PRESETS.map((preset) => (
            <button
              key={preset.label}
              type="button"
              className="big-button big-filter-preset"
              title={preset.title}
              onClick={() => {
                const q = presetQuery(preset);
                setQuery(q);
                void apply(q);
              }}
            >
              {preset.label}
            </button>
          ))}
        <span className={`big-filter-status${status.error ? ' error' : ''}`} aria-live="polite">
          {status.text}
        </span>
        <button type="button" className="icon-btn xs" title="Close the filter (Esc)" aria-label="Close the filter (Esc)" onClick={close}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      {listShown && (
        <>
          {grid?.header && <GridHeader fields={grid.header} widths={grid.widths} rowH={rowH} className="big-filter-head" />}
          <div
            ref={listRef}
            className="big-filter-list"
            role="listbox"
            aria-label="Filtered lines"
            aria-activedescendant={cursor >= first && cursor < end ? `${doc.id}-filter-${cursor}` : undefined}
            tabIndex={0}
            onKeyDown={onListKeyDown}
            onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
          >
            <div className="big-filter-spacer" style={{ height: geometry.spacer }}>
              {rows}
            </div>
          </div>
        </>
      )}
    </section>
  );
}

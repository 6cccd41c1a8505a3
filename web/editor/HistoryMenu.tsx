// The drop-down of remembered texts beside a search or replace field: its
// button (which lives inside the field's wrapper, so Alt+Down in the field finds
// it), and the menu with paging, keys, removal and clearing. Entry texts come from
// the user's history file and are shown as plain text only.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { History, X } from 'lucide-react';
import { appStore } from '../core/store';
import { searchHistory } from './searchHistory';
import type { SearchHistoryEntry, SearchHistoryKind } from './state';

export const HISTORY_PAGE = 100;
const PAGE_KEY_STEP = 10;
const MORE_WITHIN_PX = 200;
const MORE_WITHIN_ENTRIES = 5;
const SHOWN_CHARS = 300;
const TOOLTIP_CHARS = 2_000;
const OFTEN_USED = 10;

const TITLES: Record<SearchHistoryKind, string> = { find: 'Search history', replace: 'Replace history' };

const numberFormat = new Intl.NumberFormat();
const timeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

function cut(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max)}…` : text;
}

/** How an entry reads on its one line. */
export function historyEntryLabel(text: string): string {
  if (/^[ \t]+$/.test(text)) {
    const n = text.length;
    return `(${numberFormat.format(n)} whitespace character${n === 1 ? '' : 's'})`;
  }
  return cut(text, SHOWN_CHARS).replace(/\r\n|\r|\n/g, ' ⏎ ');
}

export function historyEntryTooltip(text: string): string {
  return cut(text, TOOLTIP_CHARS);
}

export function usedTitle(count: number): string {
  const base = `Used ${numberFormat.format(count)} times`;
  return count >= OFTEN_USED ? `${base}. Running this often? A macro or script could do it for you.` : base;
}

export function entriesText(n: number): string {
  return `${numberFormat.format(n)} ${n === 1 ? 'entry' : 'entries'}`;
}

/** Where the menu goes: below the field unless too little room is left there and more above. */
export function placeHistoryMenu(
  field: { left: number; top: number; bottom: number; width: number },
  win: { width: number; height: number },
): { left: number; top?: number; bottom?: number; width: number; maxHeight: number } {
  const MARGIN = 6;
  const GAP = 4;
  const width = Math.min(Math.max(260, field.width), win.width - 2 * MARGIN);
  const below = win.height - MARGIN - field.bottom - GAP;
  const above = field.top - MARGIN - GAP;
  const left = Math.min(Math.max(MARGIN, field.left), win.width - MARGIN - width);
  if (below < 200 && above > below) {
    return { left, bottom: win.height - field.top + GAP, width, maxHeight: Math.min(360, above - 4) };
  }
  return { left, top: field.bottom + GAP, width, maxHeight: Math.min(360, below - 4) };
}

/** Alt+Down in a field opens the history menu whose button shares the field's wrapper; answers whether it did. */
export function openHistoryFromField(field: HTMLElement): boolean {
  const button = field.closest('[data-history-wrap]')?.querySelector<HTMLButtonElement>('[data-history-button]');
  if (!button) return false;
  button.click();
  return true;
}

interface HistoryMenuProps {
  kind: SearchHistoryKind;
  /** The field's wrapper, which the menu is placed against. */
  anchor: RefObject<HTMLElement | null>;
  /** The field, focused again when the menu closes. */
  field: RefObject<HTMLElement | null>;
  onPick: (text: string) => void;
}

/** The history button, and the menu while it is open. */
export function HistoryMenu({ kind, anchor, field, onPick }: HistoryMenuProps) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const title = TITLES[kind];
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className="icon-btn xs"
        data-history-button=""
        title={`${title} (Alt+↓)`}
        aria-label={title}
        aria-haspopup="listbox"
        aria-expanded={open}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => setOpen((o) => !o)}
      >
        <History size={14} aria-hidden="true" />
      </button>
      {open ? (
        <HistoryList
          kind={kind}
          title={title}
          anchor={anchor}
          button={buttonRef}
          onClose={(refocus) => {
            setOpen(false);
            if (refocus) field.current?.focus();
          }}
          onPick={(text) => {
            setOpen(false);
            onPick(text);
            field.current?.focus();
          }}
        />
      ) : null}
    </>
  );
}

interface HistoryListProps {
  kind: SearchHistoryKind;
  title: string;
  anchor: RefObject<HTMLElement | null>;
  button: RefObject<HTMLButtonElement | null>;
  onClose: (refocus: boolean) => void;
  onPick: (text: string) => void;
}

function HistoryList({ kind, title, anchor, button, onClose, onPick }: HistoryListProps) {
  const entries = appStore((s) => s.searchHistory[kind]);
  const [shown, setShown] = useState(HISTORY_PAGE);
  const [highlight, setHighlight] = useState(0);
  const [place, setPlace] = useState<ReturnType<typeof placeHistoryMenu> | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const visible = entries.slice(0, shown);

  useEffect(() => {
    void searchHistory.load();
  }, []);

  useLayoutEffect(() => {
    const rect = anchor.current?.getBoundingClientRect();
    if (!rect) return;
    setPlace(placeHistoryMenu(rect, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);

  // The list takes the keys once it is placed (a hidden element cannot take the focus).
  const placed = place !== null;
  useLayoutEffect(() => {
    if (placed) listRef.current?.focus();
  }, [placed]);

  // A press anywhere outside the menu and its button closes the menu.
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (menuRef.current?.contains(target) || button.current?.contains(target)) return;
      onClose(false);
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [button, onClose]);

  useEffect(() => {
    if (highlight >= entries.length) setHighlight(Math.max(0, entries.length - 1));
  }, [entries.length, highlight]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [highlight]);

  const moveTo = (index: number) => {
    if (entries.length === 0) return;
    const next = Math.min(Math.max(0, index), entries.length - 1);
    if (next >= shown - MORE_WITHIN_ENTRIES) setShown((n) => Math.max(n, Math.min(entries.length, next + 1 + HISTORY_PAGE)));
    setHighlight(next);
  };

  const onKeyDown = (e: ReactKeyboardEvent) => {
    e.stopPropagation();
    const steps: Record<string, number> = {
      ArrowDown: highlight + 1,
      ArrowUp: highlight - 1,
      Home: 0,
      End: entries.length - 1,
      PageDown: highlight + PAGE_KEY_STEP,
      PageUp: highlight - PAGE_KEY_STEP,
    };
    if (e.key in steps) moveTo(steps[e.key]);
    else if (e.key === 'Enter' && entries[highlight]) onPick(entries[highlight].text);
    else if (e.key === 'Delete' && entries[highlight]) searchHistory.remove(kind, entries[highlight].text);
    else if (e.key === 'Escape') onClose(true);
    else return;
    e.preventDefault();
  };

  const onScroll = () => {
    const list = listRef.current;
    if (!list || shown >= entries.length) return;
    if (list.scrollHeight - list.scrollTop - list.clientHeight <= MORE_WITHIN_PX) setShown((n) => n + HISTORY_PAGE);
  };

  const style = place
    ? { left: place.left, top: place.top, bottom: place.bottom, width: place.width, maxHeight: place.maxHeight }
    : { visibility: 'hidden' as const };

  return createPortal(
    <div ref={menuRef} className="history-menu" style={style} onMouseDown={(e) => e.preventDefault()}>
      <div className="history-head">
        <span className="history-title">{title}</span>
        <span className="history-count">{entriesText(entries.length)}</span>
        {entries.length > 0 ? (
          <button type="button" className="history-clear" title={`Clear ${title.toLowerCase()}`} onClick={() => searchHistory.clear(kind)}>
            Clear
          </button>
        ) : null}
      </div>
      <div
        ref={listRef}
        className="history-list"
        role="listbox"
        aria-label={title}
        tabIndex={0}
        aria-activedescendant={entries.length ? `history-${kind}-${highlight}` : undefined}
        onKeyDown={onKeyDown}
        onScroll={onScroll}
      >
        {entries.length === 0 ? <div className="history-empty">Nothing yet. Searches you run are listed here.</div> : null}
        {visible.map((entry, i) => (
          <HistoryRow
            key={entry.text}
            id={`history-${kind}-${i}`}
            index={i}
            entry={entry}
            highlighted={i === highlight}
            onHover={() => setHighlight(i)}
            onPick={() => onPick(entry.text)}
            onRemove={() => searchHistory.remove(kind, entry.text)}
          />
        ))}
        {shown < entries.length ? <div className="history-more">Scroll for more…</div> : null}
      </div>
    </div>,
    document.body,
  );
}

interface HistoryRowProps {
  id: string;
  index: number;
  entry: SearchHistoryEntry;
  highlighted: boolean;
  onHover: () => void;
  onPick: () => void;
  onRemove: () => void;
}

function HistoryRow({ id, index, entry, highlighted, onHover, onPick, onRemove }: HistoryRowProps) {
  return (
    <div
      id={id}
      data-index={index}
      role="option"
      aria-selected={highlighted}
      className={`history-row${highlighted ? ' highlighted' : ''}`}
      title={historyEntryTooltip(entry.text)}
      onMouseEnter={onHover}
      onClick={onPick}
    >
      <span className="history-entry">
        <span className="history-text">{historyEntryLabel(entry.text)}</span>
        <span className="history-meta">
          {entry.count > 1 ? (
            <span className={`history-uses${entry.count >= OFTEN_USED ? ' often' : ''}`} title={usedTitle(entry.count)}>
              ×{numberFormat.format(entry.count)}
            </span>
          ) : null}
          {entry.at > 0 ? <span className="history-time">{timeFormat.format(entry.at)}</span> : null}
        </span>
      </span>
      <button
        type="button"
        className="icon-btn xs history-remove"
        title="Remove from history (Delete)"
        aria-label="Remove from history"
        onClick={(e) => {
          e.stopPropagation();
          onRemove();
        }}
      >
        <X size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

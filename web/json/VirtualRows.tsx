// A virtual list of fixed-height rows: only the rows in view and ten on either side
// are in the page, placed absolutely inside a spacer as tall as the whole list.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

export const ROW_HEIGHT = 24;
const OVERSCAN = 10;

interface VirtualRowsProps {
  count: number;
  renderRow: (index: number) => ReactNode;
  /** The keyboard highlight; scrolled just into view and focused when it moves. */
  focusIndex: number | null;
  /** A row to bring to the middle of the list when it lies outside it. */
  centreIndex?: { index: number; serial: number } | null;
  onKeyDown: (e: KeyboardEvent<HTMLDivElement>, pageRows: number) => void;
  stale?: boolean;
  label: string;
}

export function VirtualRows({ count, renderRow, focusIndex, centreIndex, onKeyDown, stale, label }: VirtualRowsProps) {
  const list = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);

  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    setHeight(el.clientHeight);
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The highlight moved by keyboard: scroll it just into view, then focus it without scrolling again.
  const moved = useRef(false);
  const focusRow = useCallback((index: number) => {
    const el = list.current;
    if (!el) return;
    const top = index * ROW_HEIGHT;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
    setScrollTop(el.scrollTop);
    requestAnimationFrame(() => {
      const row = el.querySelector<HTMLElement>(`[data-row="${index}"]`);
      row?.focus({ preventScroll: true });
    });
  }, []);
  useEffect(() => {
    if (focusIndex !== null && moved.current) focusRow(focusIndex);
    moved.current = false;
  }, [focusIndex, focusRow]);

  useEffect(() => {
    const el = list.current;
    if (!el || !centreIndex) return;
    const top = centreIndex.index * ROW_HEIGHT;
    if (top < el.scrollTop || top + ROW_HEIGHT > el.scrollTop + el.clientHeight) {
      el.scrollTop = Math.max(0, top - el.clientHeight / 2 + ROW_HEIGHT / 2);
      setScrollTop(el.scrollTop);
    }
  }, [centreIndex]);

  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(count, Math.ceil((scrollTop + height) / ROW_HEIGHT) + OVERSCAN);
  const rows: ReactNode[] = [];
  for (let i = first; i < last; i++) rows.push(renderRow(i));

  return (
    <div
      ref={list}
      className={`json-tree-list${stale ? ' stale' : ''}`}
      role="tree"
      aria-label={label}
      title={stale ? 'Showing the last structure that parsed; the document currently has errors.' : undefined}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      onKeyDown={(e) => {
        moved.current = true;
        onKeyDown(e, Math.max(1, Math.floor(height / ROW_HEIGHT) - 1));
      }}
    >
      <div className="json-tree-spacer" style={{ height: count * ROW_HEIGHT }}>
        {rows}
      </div>
    </div>
  );
}

/** What a key press on a tree's focused row asks for. */
export type TreeKeyAction =
  | { kind: 'focus'; index: number }
  | { kind: 'expand' | 'collapse' | 'toggle' | 'parent' | 'activate' | 'copyPath' | 'copyValue' };

/**
 * The tree keys: Down, Up, Home, End and the page keys move the highlight; Right opens a
 * closed row or steps into an open one; Left closes an open row or goes to the parent;
 * Space toggles; Enter activates; Ctrl+C and Ctrl+Shift+C copy. Null for other keys.
 */
export function treeKeyAction(
  e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>,
  current: number,
  count: number,
  pageRows: number,
  row: { expandable: boolean; open: boolean },
): TreeKeyAction | null {
  if (count === 0) return null;
  const focus = (index: number): TreeKeyAction => ({ kind: 'focus', index });
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'c') return { kind: e.shiftKey ? 'copyPath' : 'copyValue' };
  switch (e.key) {
    case 'ArrowDown':
      return focus(Math.min(count - 1, current + 1));
    case 'ArrowUp':
      return focus(Math.max(0, current - 1));
    case 'Home':
      return focus(0);
    case 'End':
      return focus(count - 1);
    case 'PageDown':
      return focus(Math.min(count - 1, current + pageRows));
    case 'PageUp':
      return focus(Math.max(0, current - pageRows));
    case 'ArrowRight':
      if (!row.expandable) return focus(current);
      return row.open ? focus(Math.min(count - 1, current + 1)) : { kind: 'expand' };
    case 'ArrowLeft':
      return row.expandable && row.open ? { kind: 'collapse' } : { kind: 'parent' };
    case ' ':
      return row.expandable ? { kind: 'toggle' } : null;
    case 'Enter':
      return { kind: 'activate' };
    default:
      return null;
  }
}

/** The row the keyboard enters a tree at: the focused one, else the selected one, else the first. */
export function focusableIndex(keys: readonly string[], focused: string | null, selected: string | null): number {
  const f = focused === null ? -1 : keys.indexOf(focused);
  if (f >= 0) return f;
  const s = selected === null ? -1 : keys.indexOf(selected);
  return s >= 0 ? s : 0;
}

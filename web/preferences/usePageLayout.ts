// The Settings page's layout state: the collapsed sections kept in local storage,
// and the scrolling that follows the current section and brings a chosen one
// under the top bar.

import { useCallback, useEffect, useRef, useState } from 'react';
import { COLLAPSED_KEY, parseCollapsed, type SectionId } from './rows';

/** A section scrolled to stands this far below the top bar. */
export const SCROLL_GAP_PX = 4;
/** A section is current once its top is this close below the top bar's bottom. */
export const CURRENT_SLACK_PX = 12;

function readCollapsed(): Set<SectionId> {
  try {
    return parseCollapsed(window.localStorage.getItem(COLLAPSED_KEY));
  } catch {
    return new Set();
  }
}

export function useCollapsed() {
  const [collapsed, setCollapsed] = useState<Set<SectionId>>(readCollapsed);
  const store = (next: Set<SectionId>) => {
    setCollapsed(next);
    try {
      window.localStorage.setItem(COLLAPSED_KEY, JSON.stringify([...next]));
    } catch {
      // Storage unavailable: the sections stay as they are for this run only.
    }
  };
  const toggle = (id: SectionId) => {
    const next = new Set(collapsed);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    store(next);
  };
  const expand = (id: SectionId) => {
    if (!collapsed.has(id)) return;
    const next = new Set(collapsed);
    next.delete(id);
    store(next);
  };
  return { collapsed, toggle, expand };
}

/** The current section: the last whose top is above the line, or the last when scrolled to the end. */
export function currentSection(tops: ReadonlyArray<{ id: SectionId; top: number }>, line: number, atEnd: boolean): SectionId | null {
  if (tops.length === 0) return null;
  if (atEnd) return tops[tops.length - 1].id;
  let current = tops[0].id;
  for (const t of tops) if (t.top <= line) current = t.id;
  return current;
}

export function usePageScroll(ids: readonly SectionId[]) {
  const listRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const [current, setCurrent] = useState<SectionId | null>(null);
  const key = ids.join(',');

  const measure = useCallback(() => {
    const list = listRef.current;
    const bar = barRef.current;
    if (!list || !bar) return;
    const line = bar.getBoundingClientRect().bottom + CURRENT_SLACK_PX;
    const tops = [...list.querySelectorAll<HTMLElement>('[data-section]')].map((el) => ({
      id: el.dataset.section as SectionId,
      top: el.getBoundingClientRect().top,
    }));
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
    const next = currentSection(tops, line, atEnd && list.scrollTop > 0);
    setCurrent(next);
    // The chip row scrolls by itself: scrollIntoView would move every scrolled ancestor too.
    const chip = next ? bar.querySelector<HTMLElement>(`[data-chip="${next}"]`) : null;
    const row = chip?.parentElement;
    if (chip && row) {
      if (chip.offsetLeft < row.scrollLeft) row.scrollLeft = chip.offsetLeft;
      else if (chip.offsetLeft + chip.offsetWidth > row.scrollLeft + row.clientWidth) row.scrollLeft = chip.offsetLeft + chip.offsetWidth - row.clientWidth;
    }
  }, []);

  useEffect(() => {
    const list = listRef.current;
    if (!list) return;
    measure();
    list.addEventListener('scroll', measure, { passive: true });
    return () => list.removeEventListener('scroll', measure);
  }, [measure, key]);

  const scrollTo = (id: SectionId) => {
    const list = listRef.current;
    const bar = barRef.current;
    const el = list?.querySelector<HTMLElement>(`[data-section="${id}"]`);
    if (!list || !bar || !el) return;
    const delta = el.getBoundingClientRect().top - (bar.getBoundingClientRect().bottom + SCROLL_GAP_PX);
    list.scrollTo({ top: list.scrollTop + delta });
  };
  return { listRef, barRef, current, scrollTo };
}

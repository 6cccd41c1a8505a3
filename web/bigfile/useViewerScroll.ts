// The viewer's scrolling: the top line follows the list's scroll offset and
// back (a scaled list maps many lines to one pixel, viewport.ts), the view
// height follows the list's size, and the wheel moves by lines. At the end of
// the file the view sticks there, so that follow mode keeps the new lines in
// sight.

import { useEffect, useLayoutEffect, type MutableRefObject, type RefObject } from 'react';
import type { ViewerCore } from './viewerCore';
import { clampTop, scrollForTop, topForScroll, wheelLines, type Viewport } from './viewport';

export interface ViewerScroll {
  /** Puts the scroll offset where the top line says. */
  applyScroll: () => void;
  /** Moves the top line (clamped) and the scroll offset with it. */
  setTop: (top: number) => void;
  onScroll: () => void;
}

export function useViewerScroll(
  core: ViewerCore,
  scrollRef: RefObject<HTMLDivElement | null>,
  viewHeight: number,
  setViewHeight: (height: number) => void,
  redraw: () => void,
): ViewerScroll {
  const applyScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const want = scrollForTop(core.top, core.model, core.rowHeight);
    if (Math.abs(el.scrollTop - want) >= 1) el.scrollTop = want;
    core.lastScrollTop = el.scrollTop;
  };

  const setTop = (top: number) => {
    const next = clampTop(top, core.model);
    if (next !== core.top) {
      core.top = next;
      redraw();
    }
    applyScroll();
  };

  const onScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const scrollTop = el.scrollTop;
    const top = topForScroll(scrollTop, core.model, core.rowHeight);
    if (top >= core.model.maxTop - 1) core.stick = true;
    else if (scrollTop < core.lastScrollTop - 2 && core.lastViewHeight === viewHeight) core.stick = false;
    core.lastScrollTop = scrollTop;
    core.lastViewHeight = viewHeight;
    if (top !== core.top) {
      core.top = top;
      redraw();
    }
  };

  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => {
      const h = el.clientHeight;
      if (h > 0) setViewHeight(h);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    // A scaled list moves by lines, not by browser pixels (one pixel may be many lines).
    const onWheel = (e: WheelEvent) => {
      const lines = wheelLines(e.deltaY, e.deltaX, e.shiftKey, core.model, core.rowHeight);
      if (lines === null) return;
      e.preventDefault();
      if (lines < 0) core.stick = false;
      setTop(core.top + lines);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      observer.disconnect();
      el.removeEventListener('wheel', onWheel);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { applyScroll, setTop, onScroll };
}

/** The scroll range follows the line count, the view height and the row height; a following view stays at the end. */
export function useScrollRange(core: ViewerCore, model: Viewport, followingRef: MutableRefObject<boolean>, applyScroll: () => void): void {
  useLayoutEffect(() => {
    core.top = followingRef.current && core.stick ? model.maxTop : clampTop(core.top, model);
    applyScroll();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [model]);
}

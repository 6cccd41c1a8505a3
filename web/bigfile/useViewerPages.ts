// The pages of lines the large-file viewer draws: every page the drawn range covers is
// read once (an answer for a dropped or reset page is kept out by its generation), and
// redraws whoever is mounted when it arrives. While the file is indexed the page at the
// view's end is read again as it fills and the tab's summary refreshed; once the index
// completes every page is read afresh and a waiting go-to-line runs.

import { useEffect, useRef, useState } from 'react';
import { appStore } from '../core/store';
import { big } from './api';
import { readPage, type PageCache } from './pageCache';
import { OVERSCAN_LINES, PAGE_LINES, pagesCovering, type Viewport } from './viewport';

const INDEX_REFRESH_MS = 500;

/** What the pages read and change of the viewer's mount. */
export interface PagesCore {
  cache: PageCache;
  top: number;
  model: Viewport;
  /** A go-to-line waiting for the index, 0-based. */
  pendingGoto: number | null;
}

export interface ViewerPagesOptions {
  docId: string;
  bigId: number;
  core: PagesCore;
  lineCount: number;
  indexed: boolean;
  /** Goes up when pages are dropped, so that they are read again. */
  drops: number;
  /** Drops pages: `drops` goes up. */
  dropped: () => void;
  redraw: () => void;
  /** Goes to a 0-based line and centres it. */
  jumpTo: (line: number) => void;
}

export function useViewerPages({ docId, bigId, core, lineCount, indexed, drops, dropped, redraw, jumpTo }: ViewerPagesOptions) {
  const [resets, setResets] = useState(0);

  /** Forgets every page: all are read again. */
  const reset = () => {
    core.cache.reset();
    setResets((n) => n + 1);
  };

  const firstDrawn = Math.max(0, core.top - OVERSCAN_LINES);
  const endDrawn = Math.min(lineCount, core.top + core.model.renderRows + OVERSCAN_LINES);

  // An answer redraws whoever is mounted then, also when the range moved on meanwhile.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    for (const page of pagesCovering(firstDrawn, endDrawn)) {
      if (core.cache.has(page) || core.cache.isLoading(page)) continue;
      const generation = core.cache.startLoading(page);
      readPage((start, n) => big.lines(bigId, start, n), page * PAGE_LINES).then(
        (answer) => {
          core.cache.settle(page, generation, answer);
          if (mounted.current) redraw();
        },
        () => {
          core.cache.settle(page, generation, null);
        },
      );
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [firstDrawn, endDrawn, lineCount, resets, indexed, bigId, drops]);

  // While indexing, the page at the end of the view is read again as it fills, and the summary refreshed.
  useEffect(() => {
    if (indexed) return;
    const timer = setInterval(() => {
      const page = Math.floor((core.top + core.model.renderRows) / PAGE_LINES);
      const held = core.cache.page(page);
      if (!held || held.length < PAGE_LINES) core.cache.drop(page);
      dropped();
      big.info(bigId).then(
        (fresh) => {
          const now = appStore.getState().docs.find((d) => d.id === docId);
          if (!now || now.bigId !== bigId) return;
          appStore.getState().updateDoc(docId, { bigInfo: fresh });
        },
        () => undefined,
      );
    }, INDEX_REFRESH_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [indexed, bigId]);

  // The index completed: every page is read again, and a waiting go-to-line runs.
  const wasIndexed = useRef(indexed);
  useEffect(() => {
    if (indexed && !wasIndexed.current) reset();
    wasIndexed.current = indexed;
    if (core.pendingGoto !== null) {
      const line = core.pendingGoto;
      if (indexed || line < lineCount - 1) {
        core.pendingGoto = null;
        jumpTo(line);
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [indexed, lineCount]);

  return { firstDrawn, endDrawn, reset };
}

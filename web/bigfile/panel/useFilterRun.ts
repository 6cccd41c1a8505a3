// Running the line filter: the query being typed, the filter last applied and its count,
// and running it again on a changed document (a reopened one, or new content; not when
// only the size changed, as follow mode's growth is taken in place). Only the latest
// run's answer counts when several run at once.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { DocumentRecord } from '../../files';
import { big } from '../api';
import { timeBigOperation } from '../timing';
import type { FilterPages } from './filterPages';
import { EMPTY_FILTER, filterArgs, type FilterQuery } from './filterState';
import { filterTimingLabel } from './findState';

export interface FilterRunOptions {
  doc: DocumentRecord;
  /** Changes whenever the document's content changed. */
  version: number;
  pages: FilterPages;
  /** A fresh answer arrived: the list goes back to its top with no cursor. */
  onFresh: () => void;
}

export function useFilterRun({ doc, version, pages, onFresh }: FilterRunOptions) {
  const bigId = doc.bigId;
  const [query, setQuery] = useState<FilterQuery>(EMPTY_FILTER);
  const [applied, setApplied] = useState<FilterQuery | null>(null);
  const [count, setCount] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onFreshRef = useRef(onFresh);
  onFreshRef.current = onFresh;

  const applySeq = useRef(0);
  const apply = useCallback(
    async (q: FilterQuery) => {
      if (q.pattern === '' || bigId === undefined) return;
      const seq = ++applySeq.current;
      setApplied(q);
      setError(null);
      setBusy(true);
      try {
        const n = await timeBigOperation(doc.id, doc.size ?? 0, filterTimingLabel, () => big.filter(bigId, filterArgs(q), q.invert));
        if (seq !== applySeq.current) return;
        pages.reset();
        setCount(n);
        onFreshRef.current();
      } catch (e) {
        if (seq !== applySeq.current) return;
        setError(String(e));
        setCount(null);
      } finally {
        if (seq === applySeq.current) setBusy(false);
      }
    },
    [bigId, doc.id, doc.size, pages],
  );

  const applyRef = useRef(apply);
  applyRef.current = apply;
  const appliedRef = useRef(applied);
  appliedRef.current = applied;
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    if (appliedRef.current) void applyRef.current(appliedRef.current);
  }, [bigId, version]);

  return { query, setQuery, applied, count, setCount, busy, error, apply };
}

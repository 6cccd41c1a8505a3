// What the tree of a large JSON file has read: the root, the pages of children
// of each expanded container (200 at a time), which containers are open, and
// the root's child count (counted once, apart). Everything is read again when
// the document, its dirty flag or the re-read counter change; answers of an
// earlier reading are dropped.

import { useCallback, useEffect, useRef, useState } from 'react';
import { bigJson, type JsonTreeNode } from './api';

/** How many children one read brings. */
export const PAGE_SIZE = 200;

/** The children read so far of one container. */
export interface Page {
  nodes: JsonTreeNode[];
  /** Where the next page starts, null when all are read. */
  next: number | null;
  loading: boolean;
  error: string | null;
}

/** The root's child count: a number, being counted, or unknown. */
export type RootCount = number | 'counting' | null;

export const isContainer = (n: JsonTreeNode) => n.kind === 'object' || n.kind === 'array';
export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface LargeJsonPages {
  root: JsonTreeNode | null;
  rootError: string | null;
  pages: Map<number, Page>;
  expanded: Set<number>;
  rootCount: RootCount;
  /** Opens or closes a container, reading its first page when it opens for the first time. */
  toggle: (node: JsonTreeNode) => void;
  /** Reads the container's next page. */
  more: (container: JsonTreeNode) => void;
  /** Closes every container but the root. */
  collapseAll: () => void;
  /** Reads the whole tree again. */
  reread: () => void;
}

/** `onReset` runs each time the tree is read anew (the caller's selection goes). */
export function useLargeJsonPages(id: number, dirty: boolean, onReset: () => void): LargeJsonPages {
  const [root, setRoot] = useState<JsonTreeNode | null>(null);
  const [rootError, setRootError] = useState<string | null>(null);
  const [pages, setPages] = useState<Map<number, Page>>(new Map());
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [rootCount, setRootCount] = useState<RootCount>(null);
  const [reload, setReload] = useState(0);
  const generation = useRef(0);

  const loadPage = useCallback(
    (start: number, resume: number | null, firstIndex: number) => {
      const gen = generation.current;
      const setPage = (fn: (old: Page | undefined) => Page) =>
        setPages((prev) => new Map(prev).set(start, fn(prev.get(start))));
      setPage((old) => ({ nodes: old?.nodes ?? [], next: old?.next ?? null, loading: true, error: null }));
      bigJson.children(id, start, resume, firstIndex, PAGE_SIZE).then(
        (page) => {
          if (gen !== generation.current) return;
          setPage((old) => ({
            nodes: resume === null ? page.nodes : [...(old?.nodes ?? []), ...page.nodes],
            next: page.next,
            loading: false,
            error: null,
          }));
        },
        (e) => {
          if (gen !== generation.current) return;
          setPage((old) => ({ nodes: old?.nodes ?? [], next: null, loading: false, error: errorText(e) }));
        },
      );
    },
    [id],
  );

  useEffect(() => {
    generation.current += 1;
    const gen = generation.current;
    setRoot(null);
    setRootError(null);
    setPages(new Map());
    setExpanded(new Set());
    setRootCount(null);
    onReset();
    if (dirty) return;
    bigJson.root(id).then(
      (node) => {
        if (gen !== generation.current) return;
        setRoot(node);
        if (!isContainer(node)) return;
        setExpanded(new Set([node.start]));
        loadPage(node.start, null, 0);
        setRootCount('counting');
        bigJson.count(id, node.start).then(
          (n) => gen === generation.current && setRootCount(n),
          () => gen === generation.current && setRootCount(null),
        );
      },
      (e) => gen === generation.current && setRootError(errorText(e)),
    );
  }, [id, dirty, reload, loadPage]);

  const toggle = (node: JsonTreeNode) => {
    if (!isContainer(node) || node.count === 0) return;
    setExpanded((prev) => {
      const next = new Set(prev);
      if (next.has(node.start)) next.delete(node.start);
      else {
        next.add(node.start);
        if (!pages.has(node.start)) loadPage(node.start, null, 0);
      }
      return next;
    });
  };

  const more = (container: JsonTreeNode) => {
    const page = pages.get(container.start);
    if (!page || page.loading || page.next === null) return;
    loadPage(container.start, page.next, page.nodes.length);
  };

  return {
    root,
    rootError,
    pages,
    expanded,
    rootCount,
    toggle,
    more,
    collapseAll: () => setExpanded(root ? new Set([root.start]) : new Set()),
    reread: () => setReload((n) => n + 1),
  };
}

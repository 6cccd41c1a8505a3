// The tree's focus and selection: the focused row, the selected rows and the anchor of a
// Shift range, the row elements that take the focus, and revealing a path (its folders
// expanded, scrolled to and, when asked, focused once its row is drawn). The tree follows
// the active tab and the Explorer's reveal requests on the bus.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { bus } from '../core/bus';
import { dirName, pathKey, samePath } from '../core/paths';
import { ancestorChain, isUnderFolder, type VisibleRow } from './tree';

export interface TreeSelectionInput {
  roots: string[];
  /** The roots joined: a change forgets the focus and the selection. */
  rootsKey: string;
  rows: VisibleRow[];
  /** The expanded folders as the store holds them now. */
  currentExpanded: () => Set<string>;
  setExpanded: (next: Set<string>) => void;
  /** The active tab's path, which the tree reveals. */
  activePath: string | null;
  /** The tree serves another panel: no reveal requests from the bus. */
  optionMode: boolean;
}

export function useTreeSelection({ roots, rootsKey, rows, currentExpanded, setExpanded, activePath, optionMode }: TreeSelectionInput) {
  const [focused, setFocused] = useState<string | null>(null);
  const [selection, setSelection] = useState<string[]>([]);
  const [anchor, setAnchor] = useState<string | null>(null);
  const rowEls = useRef(new Map<string, HTMLElement>());
  const scrollTarget = useRef<string | null>(null);
  const focusTarget = useRef<string | null>(null);
  const pendingReveal = useRef<string | null>(null);
  const rootsRef = useRef(roots);
  rootsRef.current = roots;

  // Roots changed: forget the focus and the selection (the listings follow in useTreeListings).
  useEffect(() => {
    if (rootsRef.current.length === 0) return;
    setFocused(null);
    setSelection([]);
  }, [rootsKey]);

  const rowOf = (path: string | null) => (path === null ? undefined : rows.find((r) => samePath(r.entry.path, path)));
  const selected = selection.length > 0 ? selection : focused !== null ? [focused] : [];

  const focusRow = (path: string) => {
    setFocused(path);
    setAnchor(path);
    setSelection([]);
    focusTarget.current = path;
    const el = rowEls.current.get(pathKey(path));
    if (el) {
      el.focus({ preventScroll: true });
      el.scrollIntoView({ block: 'nearest' });
      focusTarget.current = null;
    }
  };

  /** The folder a new entry goes into: the focused folder, the focused file's folder, or the first root. */
  const folderOfFocus = useCallback((): string | null => {
    const row = focused === null ? undefined : rows.find((r) => samePath(r.entry.path, focused));
    if (!row) return roots[0] ?? null;
    return row.entry.isDir ? row.entry.path : dirName(row.entry.path);
  }, [focused, rows, roots]);

  const revealPath = useCallback(
    (path: string, takeFocus = false) => {
      const root = rootsRef.current.find((r) => isUnderFolder(path, r));
      if (root === undefined) return false;
      const set = currentExpanded();
      const missing = ancestorChain(root, path).filter((f) => !set.has(f));
      if (missing.length > 0) setExpanded(new Set([...set, ...missing]));
      scrollTarget.current = path;
      setFocused(path);
      if (takeFocus) focusTarget.current = path;
      return true;
    },
    [currentExpanded, setExpanded],
  );

  // The tree follows the active tab.
  useEffect(() => {
    if (activePath) revealPath(activePath);
  }, [activePath, rootsKey, revealPath]);

  useEffect(() => {
    if (optionMode) return;
    const tryReveal = () => {
      const path = pendingReveal.current;
      if (path !== null && revealPath(path, true)) pendingReveal.current = null;
    };
    tryReveal();
    return bus.on<string>('explorer.reveal', (path) => {
      if (typeof path !== 'string') return;
      pendingReveal.current = path;
      tryReveal();
    });
  }, [rootsKey, optionMode, revealPath]);

  useLayoutEffect(() => {
    const scroll = scrollTarget.current;
    if (scroll !== null) {
      const el = rowEls.current.get(pathKey(scroll));
      if (el) {
        el.scrollIntoView({ block: 'nearest' });
        scrollTarget.current = null;
      }
    }
    const target = focusTarget.current;
    if (target !== null) {
      const el = rowEls.current.get(pathKey(target));
      if (el) {
        el.focus({ preventScroll: true });
        el.scrollIntoView({ block: 'nearest' });
        focusTarget.current = null;
      }
    }
  });

  return { focused, setFocused, selection, setSelection, anchor, setAnchor, selected, rowEls, rowOf, focusRow, folderOfFocus };
}

// The folder listings of a tree: each root and each expanded folder listed once,
// listed again when the roots change, when a change on disk touches a listed
// folder, on the "explorer.reload" event and, for another panel's tree, whenever
// that panel is shown. The Explorer's own tree runs the file watcher.

import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { bus } from '../core/bus';
import { isAtOrInside } from '../core/paths';
import { appStore } from '../core/store';
import { isPanelShown, type PanelId } from '../app/panels';
import { fs, type DirListEntry } from '../files';
import { errorText, foldersToRelist, sortForTree } from './tree';

/** What the tree reads of its listings, by folder path. */
export interface TreeListings {
  listings: Map<string, DirListEntry[]>;
  /** The listings as of now, for callbacks that outlive a render. */
  listingsRef: MutableRefObject<Map<string, DirListEntry[]>>;
  setListings: (next: Map<string, DirListEntry[]> | ((old: Map<string, DirListEntry[]>) => Map<string, DirListEntry[]>)) => void;
  /** Lists a folder unless listed (or always, with `force`); `silent` drops a folder that is gone without a message. */
  loadFolder: (path: string, force?: boolean, silent?: boolean) => Promise<void>;
}

export interface TreeListingOptions {
  roots: string[];
  /** The roots as one text: the effects follow it rather than the list's identity. */
  rootsKey: string;
  expanded: ReadonlySet<string>;
  /** Another panel's tree (scripts): it does not run the watcher. */
  optionMode: boolean;
  /** The panel that shows this tree, when it is not the Explorer. */
  panel?: PanelId;
}

const toast = (message: string, kind: 'warning' | 'error' = 'error') => appStore.getState().toast(message, kind);

export function useTreeListings({ roots, rootsKey, expanded, optionMode, panel }: TreeListingOptions): TreeListings {
  const [listings, setListingsState] = useState<Map<string, DirListEntry[]>>(() => new Map());
  const listingsRef = useRef(listings);
  listingsRef.current = listings;
  const rootsRef = useRef(roots);
  rootsRef.current = roots;
  const setListings = setListingsState;

  const loadFolder = useCallback(async (path: string, force = false, silent = false) => {
    if (!force && listingsRef.current.has(path)) return;
    try {
      const entries = sortForTree(await fs.listDir(path, true));
      setListings((old) => new Map(old).set(path, entries));
    } catch (error) {
      if (silent) {
        setListings((old) => {
          if (!old.has(path)) return old;
          const next = new Map(old);
          next.delete(path);
          return next;
        });
      } else toast(errorText(error));
    }
  }, []);

  const relistListed = useCallback(
    (paths: readonly string[]) => {
      for (const p of paths) if (listingsRef.current.has(p)) void loadFolder(p, true);
    },
    [loadFolder],
  );

  // Roots changed: keep only what lies under a root, forget the selection, list each root anew.
  useEffect(() => {
    const now = rootsRef.current;
    if (now.length === 0) {
      setListingsState(new Map());
      return;
    }
    setListings((old) => new Map([...old].filter(([p]) => now.some((r) => isAtOrInside(p, r)))));
    for (const r of now) void loadFolder(r, true);
  }, [rootsKey, loadFolder]);

  // Every expanded folder gets a listing.
  useEffect(() => {
    for (const p of expanded) if (!listings.has(p) && roots.some((r) => isAtOrInside(p, r))) void loadFolder(p);
  }, [expanded, listings, roots, loadFolder]);

  // Changes on disk re-list the listed folders they touch; the Explorer runs the watcher.
  useEffect(() => {
    const now = rootsRef.current;
    if (now.length === 0) return;
    let live = true;
    let unsubscribe: (() => void) | null = null;
    void fs
      .onChanged((changed) => {
        if (!live) return;
        const folders = foldersToRelist(changed, (f) => listingsRef.current.has(f));
        // Silent: a folder deleted on disk leaves the tree without a message per folder.
        for (const f of folders) void loadFolder(f, true, true);
        if (folders.length > 0) appStore.getState().set({ fileListCache: null });
      })
      .then((off) => {
        if (live) unsubscribe = off;
        else off();
      });
    if (!optionMode) fs.watchStart(now).catch((error) => toast(`File watcher unavailable: ${errorText(error)}`, 'warning'));
    return () => {
      live = false;
      unsubscribe?.();
      if (!optionMode) fs.watchStop().catch(() => {});
    };
  }, [rootsKey, optionMode, loadFolder]);

  useEffect(() => bus.on<string[]>('explorer.reload', (paths) => relistListed(paths ?? [])), [relistListed]);

  // Another panel's tree re-lists what it shows whenever that panel is shown, and on window focus while shown.
  useEffect(() => {
    if (!panel) return;
    const refreshAll = () => {
      for (const p of listingsRef.current.keys()) void loadFolder(p, true, true);
    };
    let shown = isPanelShown(appStore.getState(), panel);
    const off = appStore.subscribe((s) => {
      const now = isPanelShown(s, panel);
      if (now && !shown) refreshAll();
      shown = now;
    });
    const onFocus = () => {
      if (isPanelShown(appStore.getState(), panel)) refreshAll();
    };
    window.addEventListener('focus', onFocus);
    return () => {
      off();
      window.removeEventListener('focus', onFocus);
    };
  }, [panel, loadFolder]);

  return { listings, listingsRef, setListings, loadFolder };
}

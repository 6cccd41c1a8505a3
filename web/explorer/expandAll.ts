// Expand All and Collapse All on a folder. Expand All lists the folders below
// it breadth first, several at a time, up to 500 folders, skipping `.git` and
// `node_modules`; the listings it reads are kept for the tree.

import { appStore } from '../core/store';
import { fs, type DirListEntry } from '../files';
import { isUnderFolder, sortForTree, withoutSubtree } from './tree';
import type { TreeContext } from './treeOptions';

export const EXPAND_ALL_PARALLEL = 16;
export const EXPAND_ALL_LIMIT = 500;
export const EXPAND_ALL_LIMIT_MS = 4000;
const SKIPPED_BY_EXPAND_ALL = ['.git', 'node_modules'];

/** A listing the tree has, else one read now (an unreadable folder counts as empty). */
async function listingOf(t: TreeContext, path: string, fresh: Map<string, DirListEntry[]>): Promise<DirListEntry[]> {
  const known = t.listingsRef.current.get(path);
  if (known) return known;
  try {
    const entries = sortForTree(await fs.listDir(path, true));
    fresh.set(path, entries);
    return entries;
  } catch {
    return [];
  }
}

export async function expandAll(t: TreeContext, start: string): Promise<void> {
  const set = new Set(t.currentExpanded());
  const fresh = new Map<string, DirListEntry[]>();
  const queue = [start];
  let done = 0;
  let limited = false;
  while (queue.length > 0) {
    const batch = queue.splice(0, EXPAND_ALL_PARALLEL);
    const lists = await Promise.all(batch.map((p) => listingOf(t, p, fresh)));
    batch.forEach((p, i) => {
      set.add(p);
      done += 1;
      for (const e of lists[i]) {
        if (!e.isDir || SKIPPED_BY_EXPAND_ALL.includes(e.name.toLowerCase())) continue;
        if (done + queue.length >= EXPAND_ALL_LIMIT) limited = true;
        else queue.push(e.path);
      }
    });
  }
  t.setListings((old) => {
    const next = new Map(old);
    for (const [p, e] of fresh) if (!next.has(p)) next.set(p, e);
    return next;
  });
  t.setExpanded(set);
  if (limited) {
    appStore.getState().toast('Expanded the first 500 folders; expand the rest one at a time.', 'info', EXPAND_ALL_LIMIT_MS);
  }
}

export function collapseAll(t: TreeContext, path: string): void {
  t.setExpanded(withoutSubtree(t.currentExpanded(), path));
  if (t.focused !== null && isUnderFolder(t.focused, path)) t.focusRow(path);
}

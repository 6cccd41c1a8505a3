// The rows the tree of a large JSON file shows: every node read whose parents
// are open, in document order, and after a container with more children to
// read a "load more" row.

import type { JsonTreeNode } from './api';
import { isContainer, type Page, type RootCount } from './useLargeJsonPages';

export type LargeTreeRow =
  | { type: 'node'; key: string; node: JsonTreeNode; depth: number; path: Array<string | number> }
  | { type: 'more'; key: string; container: JsonTreeNode; depth: number; shown: number; total: number | null };

export function largeTreeRows(
  root: JsonTreeNode | null,
  pages: Map<number, Page>,
  expanded: Set<number>,
  rootCount: RootCount,
): LargeTreeRow[] {
  const out: LargeTreeRow[] = [];
  if (!root) return out;
  const walk = (node: JsonTreeNode, depth: number, path: Array<string | number>) => {
    out.push({ type: 'node', key: String(node.start), node, depth, path });
    if (!isContainer(node) || !expanded.has(node.start)) return;
    const page = pages.get(node.start);
    if (!page) return;
    for (const child of page.nodes) walk(child, depth + 1, [...path, child.key ?? child.index]);
    if (page.next !== null) {
      const total = depth === 0 && typeof rootCount === 'number' ? rootCount : node.count;
      out.push({ type: 'more', key: `more:${node.start}`, container: node, depth: depth + 1, shown: page.nodes.length, total });
    }
  };
  walk(root, 0, []);
  return out;
}

/** The key of the row's parent: the nearest row above it that is less deep. */
export function parentKey(rows: readonly LargeTreeRow[], index: number): string | null {
  const depth = rows[index].depth;
  for (let i = index - 1; i >= 0; i--) if (rows[i].depth < depth) return rows[i].key;
  return null;
}

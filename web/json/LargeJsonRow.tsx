// One row of the tree of a large JSON file: a node (its chevron, kind, key,
// preview or child count, and the copy-path button), or a container's "load
// more" row.

import { ChevronDown, ChevronRight } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { JsonTreeNode } from './api';
import type { LargeTreeRow } from './largeJsonRows';
import { formatJsonPath, type PathFormat } from './parser';
import { copyPath, KindIcon, keyLabel, RowAction } from './treeBits';
import { PAGE_SIZE, isContainer, type Page, type RootCount } from './useLargeJsonPages';
import { ROW_HEIGHT } from './VirtualRows';

const numbers = new Intl.NumberFormat();

/** What every row carries: its place in the list and whether it holds the tab stop. */
function rowFrame(index: number, depth: number, focusable: boolean) {
  const style: CSSProperties = { top: index * ROW_HEIGHT, paddingLeft: 6 + 14 * depth };
  return { 'data-row': index, role: 'treeitem', tabIndex: focusable ? 0 : -1, style } as const;
}

interface MoreRowProps {
  row: Extract<LargeTreeRow, { type: 'more' }>;
  index: number;
  focusable: boolean;
  page: Page | undefined;
  onMore: (container: JsonTreeNode) => void;
}

export function LargeMoreRow({ row, index, focusable, page, onMore }: MoreRowProps) {
  return (
    <div {...rowFrame(index, row.depth, focusable)} className="json-row json-more" onClick={() => onMore(row.container)}>
      <span className="json-more-button">{page?.loading ? 'Loading…' : `Load ${PAGE_SIZE} more`}</span>
      <span className="json-more-count">
        {row.total !== null
          ? `${numbers.format(row.shown)} of ${numbers.format(row.total)} shown`
          : `${numbers.format(row.shown)} shown`}
      </span>
    </div>
  );
}

/** The root's label, else the key or the index in the parent. */
function labelOf(node: JsonTreeNode, depth: number): { text: string; index: boolean } {
  if (depth === 0) return { text: node.kind === 'array' ? '[root]' : node.kind === 'object' ? '{root}' : 'root', index: false };
  return node.key !== null ? keyLabel(node.key) : { text: String(node.index), index: true };
}

/** A value's preview; a container's child count, while known. */
function summaryOf(node: JsonTreeNode, count: RootCount): string {
  if (!isContainer(node)) return node.preview;
  const [l, r] = node.kind === 'array' ? ['[', ']'] : ['{', '}'];
  if (count === 'counting') return `${l}counting…${r}`;
  if (typeof count === 'number') return `${l}${numbers.format(count)}${r}`;
  return node.preview;
}

interface NodeRowProps {
  row: Extract<LargeTreeRow, { type: 'node' }>;
  index: number;
  focusable: boolean;
  selected: boolean;
  open: boolean;
  page: Page | undefined;
  rootCount: RootCount;
  format: PathFormat;
  onSelect: () => void;
  onToggle: () => void;
}

export function LargeNodeRow({ row, index, focusable, selected, open, page, rootCount, format, onSelect, onToggle }: NodeRowProps) {
  const { node, depth } = row;
  const container = isContainer(node);
  const expandable = container && node.count !== 0;
  const label = labelOf(node, depth);
  const path = formatJsonPath(row.path, format);
  return (
    <div
      {...rowFrame(index, depth, focusable)}
      aria-level={depth + 1}
      aria-expanded={expandable ? open : undefined}
      aria-selected={selected}
      className={`json-row${selected ? ' selected' : ''}`}
      title={`${path}  ·  click to go to its line`}
      onClick={onSelect}
      onDoubleClick={onToggle}
    >
      <span
        className="json-chevron"
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        {expandable ? open ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden /> : null}
      </span>
      <KindIcon kind={node.kind} />
      <span className={`json-key${label.index ? ' index' : ''}`}>{label.text}</span>
      <span className="json-colon">:</span>
      <span className={`json-summary ${container ? 'count' : `value-${node.kind}`}`}>
        {summaryOf(node, depth === 0 ? rootCount : node.count)}
      </span>
      {page?.error ? <span className="json-row-error">{page.error}</span> : null}
      <span className="json-row-actions">
        <RowAction action="copyPath" onPress={() => copyPath(path, format === 'pointer' && depth === 0)} />
      </span>
    </div>
  );
}

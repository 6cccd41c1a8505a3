// The tree of a large JSON file, read lazily from the saved file by byte offsets:
// the root, then 200 children at a time per expanded container, with the root's
// children counted once (useLargeJsonPages.ts). A click moves the large-file
// viewer to the value's line.

import { ChevronsDownUp, RefreshCw } from 'lucide-react';
import { useMemo, useState, type KeyboardEvent } from 'react';
import { big } from '../bigfile';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import type { DocumentRecord } from '../files';
import type { JsonTreeNode } from './api';
import { LargeMoreRow, LargeNodeRow } from './LargeJsonRow';
import { largeTreeRows, parentKey } from './largeJsonRows';
import { formatJsonPath, type PathFormat } from './parser';
import { copyPath, PathFormatPicker } from './treeBits';
import { errorText, isContainer, useLargeJsonPages } from './useLargeJsonPages';
import { focusableIndex, treeKeyAction, VirtualRows } from './VirtualRows';

export function LargeJsonTree({ doc }: { doc: DocumentRecord }) {
  const id = doc.bigId!;
  const [format, setFormat] = useState<PathFormat>('dot');
  const [selected, setSelected] = useState<string | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  const tree = useLargeJsonPages(id, doc.dirty, () => {
    setSelected(null);
    setFocused(null);
  });
  const { root, pages, expanded, rootCount } = tree;
  const rows = useMemo(() => largeTreeRows(root, pages, expanded, rootCount), [root, pages, expanded, rootCount]);
  const focusable = focusableIndex(
    rows.map((r) => r.key),
    focused,
    selected,
  );

  const goToLine = (node: JsonTreeNode) => {
    big.lineOfOffset(id, node.start).then(
      (line) => bus.emitFor(doc.id, 'big.goto', { line }),
      (e) => appStore.getState().toast(errorText(e), 'warning'),
    );
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>, pageRows: number) => {
    if (rows.length === 0) return;
    const row = rows[focusable];
    const node = row.type === 'node' ? row.node : null;
    const expandable = !!node && isContainer(node) && node.count !== 0;
    const open = !!node && expanded.has(node.start);
    const action = treeKeyAction(e, focusable, rows.length, pageRows, { expandable, open });
    // A large file's values are not copied: the tree holds only their previews.
    if (!action || action.kind === 'copyValue') return;
    e.preventDefault();
    switch (action.kind) {
      case 'focus':
        return setFocused(rows[action.index].key);
      case 'activate':
        if (row.type === 'more') return tree.more(row.container);
        setSelected(row.key);
        return goToLine(row.node);
      case 'parent': {
        const parent = parentKey(rows, focusable);
        if (parent) setFocused(parent);
        return;
      }
      case 'copyPath':
        if (row.type === 'node') copyPath(formatJsonPath(row.path, format), format === 'pointer' && row.depth === 0);
        return;
      default:
        if (node) tree.toggle(node);
    }
  };

  const renderRow = (index: number) => {
    const row = rows[index];
    if (row.type === 'more') {
      const page = pages.get(row.container.start);
      return <LargeMoreRow key={row.key} row={row} index={index} focusable={index === focusable} page={page} onMore={tree.more} />;
    }
    const { node } = row;
    return (
      <LargeNodeRow
        key={row.key}
        row={row}
        index={index}
        focusable={index === focusable}
        selected={row.key === selected}
        open={isContainer(node) && node.count !== 0 && expanded.has(node.start)}
        page={pages.get(node.start)}
        rootCount={rootCount}
        format={format}
        onSelect={() => {
          setSelected(row.key);
          setFocused(row.key);
          goToLine(node);
        }}
        onToggle={() => tree.toggle(node)}
      />
    );
  };

  if (doc.dirty)
    return <div className="json-note">Save the file to see its tree: in large-file mode the tree reads the file as saved.</div>;

  return (
    <>
      <div className="json-toolbar">
        <span className="json-chip info" title="Large-file mode: each part of the tree is read from the file when you expand it">
          Read from the file
        </span>
        <PathFormatPicker value={format} onChange={setFormat} />
        <button type="button" className="icon-btn xs" title="Collapse all" aria-label="Collapse all" onClick={tree.collapseAll}>
          <ChevronsDownUp size={13} aria-hidden />
        </button>
        <button type="button" className="icon-btn xs" title="Re-read the file" aria-label="Re-read the file" onClick={tree.reread}>
          <RefreshCw size={13} aria-hidden />
        </button>
      </div>
      {tree.rootError !== null ? (
        <div className="json-note error">Can't read this file as JSON: {tree.rootError}</div>
      ) : root === null ? (
        <div className="json-note">Reading…</div>
      ) : (
        <VirtualRows
          count={rows.length}
          renderRow={renderRow}
          focusIndex={rows.length ? focusable : null}
          onKeyDown={onKeyDown}
          label="JSON structure of the file"
        />
      )}
    </>
  );
}

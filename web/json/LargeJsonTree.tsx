// The tree of a large JSON file, read lazily from the saved file by byte offsets:
// the root, then 200 children at a time per expanded container, with the root's
// children counted once. A click moves the large-file viewer to the value's line.

import { ChevronDown, ChevronRight, ChevronsDownUp, Link, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { big } from '../bigfile';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import type { DocumentRecord } from '../files';
import { bigJson, type JsonTreeNode } from './api';
import { formatJsonPath, type PathFormat } from './parser';
import { copyPath, KindIcon, keyLabel, PathFormatPicker } from './treeBits';
import { focusableIndex, ROW_HEIGHT, treeKeyAction, VirtualRows } from './VirtualRows';

export const PAGE_SIZE = 200;
const numbers = new Intl.NumberFormat();

interface Page {
  nodes: JsonTreeNode[];
  next: number | null;
  loading: boolean;
  error: string | null;
}

type TreeRow =
  | { type: 'node'; key: string; node: JsonTreeNode; depth: number; path: Array<string | number> }
  | { type: 'more'; key: string; container: JsonTreeNode; depth: number; shown: number; total: number | null };

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const isContainer = (n: JsonTreeNode) => n.kind === 'object' || n.kind === 'array';

export function LargeJsonTree({ doc }: { doc: DocumentRecord }) {
  const id = doc.bigId!;
  const [root, setRoot] = useState<JsonTreeNode | null>(null);
  const [rootError, setRootError] = useState<string | null>(null);
  const [pages, setPages] = useState<Map<number, Page>>(new Map());
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [rootCount, setRootCount] = useState<number | 'counting' | null>(null);
  const [format, setFormat] = useState<PathFormat>('dot');
  const [selected, setSelected] = useState<string | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  // Answers of an earlier reading of the file are dropped.
  const generation = useRef(0);

  const loadPage = useCallback(
    (start: number, resume: number | null, firstIndex: number) => {
      const gen = generation.current;
      setPages((prev) => {
        const next = new Map(prev);
        const old = prev.get(start);
        next.set(start, { nodes: old?.nodes ?? [], next: old?.next ?? null, loading: true, error: null });
        return next;
      });
      bigJson.children(id, start, resume, firstIndex, PAGE_SIZE).then(
        (page) => {
          if (gen !== generation.current) return;
          setPages((prev) => {
            const next = new Map(prev);
            const old = prev.get(start);
            const nodes = resume === null ? page.nodes : [...(old?.nodes ?? []), ...page.nodes];
            next.set(start, { nodes, next: page.next, loading: false, error: null });
            return next;
          });
        },
        (e) => {
          if (gen !== generation.current) return;
          setPages((prev) => {
            const next = new Map(prev);
            const old = prev.get(start);
            next.set(start, { nodes: old?.nodes ?? [], next: null, loading: false, error: errorText(e) });
            return next;
          });
        },
      );
    },
    [id],
  );

  // The whole tree is read again whenever the document, its dirty flag or the reload counter change.
  useEffect(() => {
    generation.current += 1;
    const gen = generation.current;
    setRoot(null);
    setRootError(null);
    setPages(new Map());
    setExpanded(new Set());
    setRootCount(null);
    setSelected(null);
    setFocused(null);
    if (doc.dirty) return;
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
  }, [id, doc.dirty, reload, loadPage]);

  const rows = useMemo(() => {
    const out: TreeRow[] = [];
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
  }, [root, pages, expanded, rootCount]);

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

  const goToLine = (node: JsonTreeNode) => {
    big.lineOfOffset(id, node.start).then(
      (line) => bus.emitFor(doc.id, 'big.goto', { line }),
      (e) => appStore.getState().toast(errorText(e), 'warning'),
    );
  };

  const focusable = focusableIndex(
    rows.map((r) => r.key),
    focused,
    selected,
  );

  const parentKey = (index: number) => {
    const depth = rows[index].depth;
    for (let i = index - 1; i >= 0; i--) if (rows[i].depth < depth) return rows[i].key;
    return null;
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
        if (row.type === 'more') return more(row.container);
        setSelected(row.key);
        return goToLine(row.node);
      case 'parent': {
        const parent = parentKey(focusable);
        if (parent) setFocused(parent);
        return;
      }
      case 'copyPath':
        if (row.type === 'node') copyPath(formatJsonPath(row.path, format), format === 'pointer' && row.depth === 0);
        return;
      default:
        if (node) toggle(node);
    }
  };

  const renderRow = (index: number) => {
    const row = rows[index];
    const common = {
      key: row.key,
      'data-row': index,
      role: 'treeitem',
      tabIndex: index === focusable ? 0 : -1,
      style: { top: index * ROW_HEIGHT, paddingLeft: 6 + 14 * row.depth },
    } as const;
    if (row.type === 'more') {
      const page = pages.get(row.container.start);
      return (
        <div {...common} className="json-row json-more" onClick={() => more(row.container)}>
          <span className="json-more-button">{page?.loading ? 'Loading…' : `Load ${PAGE_SIZE} more`}</span>
          <span className="json-more-count">
            {row.total !== null
              ? `${numbers.format(row.shown)} of ${numbers.format(row.total)} shown`
              : `${numbers.format(row.shown)} shown`}
          </span>
        </div>
      );
    }
    const { node, depth } = row;
    const container = isContainer(node);
    const expandable = container && node.count !== 0;
    const open = expandable && expanded.has(node.start);
    const page = pages.get(node.start);
    let label: { text: string; index: boolean };
    if (depth === 0) label = { text: node.kind === 'array' ? '[root]' : node.kind === 'object' ? '{root}' : 'root', index: false };
    else label = node.key !== null ? keyLabel(node.key) : { text: String(node.index), index: true };
    let summary = node.preview;
    if (container) {
      const count = depth === 0 ? rootCount : node.count;
      const [l, r] = node.kind === 'array' ? ['[', ']'] : ['{', '}'];
      if (count === 'counting') summary = `${l}counting…${r}`;
      else if (typeof count === 'number') summary = `${l}${numbers.format(count)}${r}`;
    }
    const path = formatJsonPath(row.path, format);
    return (
      <div
        {...common}
        aria-level={depth + 1}
        aria-expanded={expandable ? open : undefined}
        aria-selected={row.key === selected}
        className={`json-row${row.key === selected ? ' selected' : ''}`}
        title={`${path}  ·  click to go to its line`}
        onClick={() => {
          setSelected(row.key);
          setFocused(row.key);
          goToLine(node);
        }}
        onDoubleClick={() => toggle(node)}
      >
        <span
          className="json-chevron"
          onClick={(e) => {
            e.stopPropagation();
            toggle(node);
          }}
        >
          {expandable ? open ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden /> : null}
        </span>
        <KindIcon kind={node.kind} />
        <span className={`json-key${label.index ? ' index' : ''}`}>{label.text}</span>
        <span className="json-colon">:</span>
        <span className={`json-summary ${container ? 'count' : `value-${node.kind}`}`}>{summary}</span>
        {page?.error ? <span className="json-row-error">{page.error}</span> : null}
        <span className="json-row-actions">
          <button
            type="button"
            className="icon-btn xs"
            title="Copy path (Ctrl+Shift+C)"
            aria-label="Copy path"
            onClick={(e) => {
              e.stopPropagation();
              copyPath(path, format === 'pointer' && depth === 0);
            }}
          >
            <Link size={12} aria-hidden />
          </button>
        </span>
      </div>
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
        <button
          type="button"
          className="icon-btn xs"
          title="Collapse all"
          aria-label="Collapse all"
          onClick={() => setExpanded(root ? new Set([root.start]) : new Set())}
        >
          <ChevronsDownUp size={13} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Re-read the file"
          aria-label="Re-read the file"
          onClick={() => setReload((n) => n + 1)}
        >
          <RefreshCw size={13} aria-hidden />
        </button>
      </div>
      {rootError !== null ? (
        <div className="json-note error">Can't read this file as JSON: {rootError}</div>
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

// The tree of a text document, drawn from the tolerant parse: it follows the cursor,
// keeps the last structure that parsed while the text has errors, and a click selects
// the value in the editor.

import { ChevronDown, ChevronRight, ChevronsDownUp, ChevronsUpDown, Crosshair } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { editor } from '../editor';
import type { DocumentRecord } from '../files';
import { jsonParseCache } from './cursor';
import {
  formatJsonPath,
  jsonNodeKey,
  jsonNodeSummary,
  jsonValueText,
  nodeAtOffset,
  nodePath,
  type JsonNode,
  type JsonParseOutcome,
  type PathFormat,
} from './parser';
import { copyPath, copyValue, KindIcon, keyLabel, PathFormatPicker, RowAction } from './treeBits';
import { focusableIndex, ROW_HEIGHT, treeKeyAction, VirtualRows } from './VirtualRows';

const REPARSE_MS = 250;
const FOLLOW_MS = 80;
const EXPAND_DEPTH = 12;
const EXPAND_LIMIT = 50_000;

interface Row {
  node: JsonNode;
  key: string;
  hasChildren: boolean;
}

/** The rows of a tree: depth first, children only under expanded nodes. */
export function treeRows(root: JsonNode, expanded: ReadonlySet<string>): Row[] {
  const rows: Row[] = [];
  const stack: JsonNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    const key = jsonNodeKey(node);
    const hasChildren = (node.children?.length ?? 0) > 0;
    rows.push({ node, key, hasChildren });
    if (hasChildren && expanded.has(key)) for (let i = node.children!.length - 1; i >= 0; i--) stack.push(node.children![i]);
  }
  return rows;
}

/** The keys "Expand all" opens: at most 12 levels deep, at most 50,000 nodes. */
export function expandAllKeys(root: JsonNode): Set<string> {
  const out = new Set<string>();
  const stack: JsonNode[] = [root];
  while (stack.length > 0 && out.size < EXPAND_LIMIT) {
    const node = stack.pop()!;
    if (!node.children || node.children.length === 0) continue;
    out.add(jsonNodeKey(node));
    if (node.depth + 1 < EXPAND_DEPTH) for (const child of node.children) stack.push(child);
  }
  return out;
}

/** Where an offset lies as a 1-based line and column. */
function lineColumn(text: string, offset: number): { line: number; column: number } {
  let line = 1;
  let start = 0;
  for (let i = text.indexOf('\n'); i >= 0 && i < offset; i = text.indexOf('\n', i + 1)) {
    line++;
    start = i + 1;
  }
  return { line, column: offset - start + 1 };
}

export interface TextTreeStatus {
  outcome: JsonParseOutcome | null;
  shownStale: boolean;
}

interface TextTreeProps {
  doc: DocumentRecord;
  onStatus: (status: TextTreeStatus) => void;
}

export function TextTree({ doc, onStatus }: TextTreeProps) {
  const [outcome, setOutcome] = useState<JsonParseOutcome | null>(() => jsonParseCache.lookup(doc.id));
  const lastGood = useRef<{ docId: string; root: JsonNode } | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(['']));
  const [selected, setSelected] = useState<string | null>(null);
  const [focused, setFocused] = useState<string | null>(null);
  const [format, setFormat] = useState<PathFormat>('dot');
  const [follow, setFollow] = useState(true);
  const [centre, setCentre] = useState<{ index: number; serial: number } | null>(null);

  if (outcome?.root) lastGood.current = { docId: doc.id, root: outcome.root };
  const shown = outcome?.root ?? (outcome?.tooLarge ? null : lastGood.current?.docId === doc.id ? lastGood.current.root : null);
  const stale = !outcome?.root && shown !== null;

  useEffect(() => onStatus({ outcome, shownStale: stale }), [outcome, stale, onStatus]);

  const followCursor = useCallback(() => {
    if (!follow) return;
    const view = editor.view;
    if (!view || editor.currentDocId !== doc.id) return;
    const current = jsonParseCache.lookup(doc.id);
    if (!current?.root) return;
    const node = nodeAtOffset(current.root, view.state.selection.main.head);
    if (!node) return;
    const key = jsonNodeKey(node);
    setExpanded((prev) => {
      const next = new Set(prev);
      for (let p = node.parent; p; p = p.parent) next.add(jsonNodeKey(p));
      return next;
    });
    setSelected(key);
    setCentre({ index: -1, serial: Date.now() });
  }, [doc.id, follow]);

  // Re-parse 250 ms after the last change; follow the cursor 80 ms after the last move.
  useEffect(() => {
    setOutcome(jsonParseCache.lookup(doc.id));
    followCursor();
    let parseTimer: ReturnType<typeof setTimeout> | null = null;
    let followTimer: ReturnType<typeof setTimeout> | null = null;
    const stop = editor.onDocUpdate((id, update) => {
      if (id !== doc.id) return;
      if (update.docChanged) {
        if (parseTimer) clearTimeout(parseTimer);
        parseTimer = setTimeout(() => setOutcome(jsonParseCache.lookup(doc.id)), REPARSE_MS);
      }
      if (update.docChanged || update.selectionSet) {
        if (followTimer) clearTimeout(followTimer);
        followTimer = setTimeout(followCursor, FOLLOW_MS);
      }
    });
    return () => {
      stop();
      if (parseTimer) clearTimeout(parseTimer);
      if (followTimer) clearTimeout(followTimer);
    };
  }, [doc.id, followCursor]);

  const rows = useMemo(() => (shown ? treeRows(shown, expanded) : []), [shown, expanded]);

  // A follow step asks for the selected row in the middle; resolve its index here.
  const selectedIndex = rows.findIndex((r) => r.key === selected);
  useEffect(() => {
    if (centre && centre.index === -1 && selectedIndex >= 0) setCentre({ index: selectedIndex, serial: centre.serial });
  }, [centre, selectedIndex]);

  const toggle = (key: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const pathOf = (node: JsonNode) => formatJsonPath(nodePath(node), format);
  const reveal = (node: JsonNode, focus: boolean) => {
    if (editor.currentDocId !== doc.id) return;
    const from = node.keyFrom ?? node.from;
    editor.reveal(from, node.to, { focus });
  };
  const copyRowPath = (node: JsonNode) => copyPath(pathOf(node), format === 'pointer' && !node.parent);
  const copyRowValue = (node: JsonNode) => copyValue(jsonValueText(editor.textOf(doc.id), node));

  const focusable = focusableIndex(
    rows.map((r) => r.key),
    focused,
    selected,
  );

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>, pageRows: number) => {
    if (rows.length === 0) return;
    const row = rows[focusable];
    const open = expanded.has(row.key);
    const action = treeKeyAction(e, focusable, rows.length, pageRows, { expandable: row.hasChildren, open });
    if (!action) return;
    e.preventDefault();
    switch (action.kind) {
      case 'focus':
        return setFocused(rows[action.index].key);
      case 'expand':
      case 'collapse':
      case 'toggle':
        return toggle(row.key);
      case 'parent':
        if (row.node.parent) setFocused(jsonNodeKey(row.node.parent));
        return;
      case 'activate':
        setSelected(row.key);
        return reveal(row.node, true);
      case 'copyPath':
        return copyRowPath(row.node);
      case 'copyValue':
        return copyRowValue(row.node);
    }
  };

  const renderRow = (index: number) => {
    const { node, key, hasChildren } = rows[index];
    const open = hasChildren && expanded.has(key);
    const label = node.parent ? keyLabel(node.key) : { text: node.type === 'array' ? '[root]' : '{root}', index: false };
    const container = node.type === 'object' || node.type === 'array';
    return (
      <div
        key={key}
        data-row={index}
        role="treeitem"
        aria-level={node.depth + 1}
        aria-expanded={hasChildren ? open : undefined}
        aria-selected={key === selected}
        tabIndex={index === focusable ? 0 : -1}
        className={`json-row${key === selected ? ' selected' : ''}`}
        style={{ top: index * ROW_HEIGHT, paddingLeft: 6 + 14 * node.depth }}
        title={pathOf(node)}
        onClick={() => {
          setSelected(key);
          setFocused(key);
          reveal(node, false);
        }}
        onDoubleClick={() => hasChildren && toggle(key)}
      >
        <span
          className="json-chevron"
          onClick={(e) => {
            e.stopPropagation();
            if (hasChildren) toggle(key);
          }}
        >
          {hasChildren ? open ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden /> : null}
        </span>
        <KindIcon kind={node.type} />
        <span className={`json-key${label.index ? ' index' : ''}`}>{label.text}</span>
        <span className="json-colon">:</span>
        <span className={`json-summary ${container ? 'count' : `value-${node.type}`}`}>{jsonNodeSummary(node)}</span>
        <span className="json-row-actions">
          <RowAction action="copyValue" onPress={() => copyRowValue(node)} />
          <RowAction action="copyPath" onPress={() => copyRowPath(node)} />
        </span>
      </div>
    );
  };

  const error = outcome?.error ?? null;
  return (
    <>
      <div className="json-toolbar">
        <PathFormatPicker value={format} onChange={setFormat} />
        <button
          type="button"
          className={`icon-btn xs${follow ? ' on' : ''}`}
          title="Follow cursor"
          aria-label="Follow cursor"
          aria-pressed={follow}
          onClick={() => setFollow((f) => !f)}
        >
          <Crosshair size={13} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Expand all"
          aria-label="Expand all"
          disabled={!shown}
          onClick={() => shown && setExpanded(expandAllKeys(shown))}
        >
          <ChevronsUpDown size={13} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Collapse all"
          aria-label="Collapse all"
          onClick={() => setExpanded(new Set(['']))}
        >
          <ChevronsDownUp size={13} aria-hidden />
        </button>
      </div>
      {error && editor.textOf(doc.id).length > 0 ? (
        <button
          type="button"
          className="json-error-jump"
          onClick={() => {
            const at = lineColumn(editor.textOf(doc.id), error.offset);
            editor.goTo(at.line, at.column);
          }}
        >
          {error.message} — click to jump
        </button>
      ) : null}
      {outcome?.tooLarge ? (
        <div className="json-note">Document too large for tree view (over 64 million characters or 2,000,000 values).</div>
      ) : null}
      <VirtualRows
        count={rows.length}
        renderRow={renderRow}
        focusIndex={rows.length ? focusable : null}
        centreIndex={centre && centre.index >= 0 ? centre : null}
        onKeyDown={onKeyDown}
        stale={stale}
        label="JSON structure"
      />
    </>
  );
}

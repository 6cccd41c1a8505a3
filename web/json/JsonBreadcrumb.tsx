// The path bar above a JSON editor: where the cursor is, segment by segment, each one
// copying the path up to it. While the text has errors the last path stays, muted.

import { useEffect, useState } from 'react';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { jsonParseCache } from './cursor';
import { formatJsonPath, looksLikeJson, nodeAtOffset, nodePath } from './parser';

const TEXT_WAIT_MS = 300;
const SELECTION_WAIT_MS = 60;
const WHOLE = 7;
const HEAD = 2;
const TAIL = 4;

/** Which segments the bar shows: all of a short path, else the first 2, a gap and the last 4. */
export function breadcrumbLayout(count: number): { head: number[]; hidden: number; tail: number[] } {
  const all = [...Array(count).keys()];
  if (count <= WHOLE) return { head: all, hidden: 0, tail: [] };
  return { head: all.slice(0, HEAD), hidden: count - HEAD - TAIL, tail: all.slice(count - TAIL) };
}

/** A segment's label: "[i]" for an index, the name cut to 39 characters plus "…" past 40. */
export function segmentLabel(segment: string | number): string {
  if (typeof segment === 'number') return `[${segment}]`;
  return segment.length > 40 ? segment.slice(0, 39) + '…' : segment;
}

function copy(path: string): void {
  void writeText(path).catch(() => undefined);
  appStore.getState().toast(`Copied: ${path}`, 'success', 1500);
}

export function JsonBreadcrumb({ docId, language }: { docId: string; language: string }) {
  const [segments, setSegments] = useState<Array<string | number>>([]);
  const [stale, setStale] = useState(false);
  const [jsonLike, setJsonLike] = useState(() => looksLikeJson(editor.textOf(docId), language));

  useEffect(() => {
    const compute = () => {
      setJsonLike(looksLikeJson(editor.textOf(docId), language));
      const state = editor.stateOf(docId);
      const outcome = jsonParseCache.lookup(docId);
      if (!state || !outcome?.root) {
        setStale(true);
        return;
      }
      setStale(false);
      const node = nodeAtOffset(outcome.root, state.selection.main.head);
      setSegments(node ? nodePath(node) : []);
    };
    compute();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = editor.onDocUpdate((id, update) => {
      if (id !== docId || (!update.docChanged && !update.selectionSet)) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(compute, update.docChanged ? TEXT_WAIT_MS : SELECTION_WAIT_MS);
    });
    return () => {
      stop();
      if (timer) clearTimeout(timer);
    };
  }, [docId, language]);

  if (!jsonLike) return null;
  const layout = breadcrumbLayout(segments.length);
  const segmentButton = (i: number) => (
    <span key={i} className="json-crumb-part">
      <span className="json-crumb-sep" aria-hidden>
        ›
      </span>
      <button
        type="button"
        className="json-crumb"
        title="Copy path up to here"
        onClick={() => copy(formatJsonPath(segments.slice(0, i + 1), 'dot'))}
      >
        {segmentLabel(segments[i])}
      </button>
    </span>
  );
  const full = formatJsonPath(segments, 'dot');
  return (
    <div
      className={`json-breadcrumb${stale ? ' stale' : ''}`}
      title={stale ? 'Document has errors; showing the last known path' : undefined}
    >
      <button type="button" className="json-crumb" title="Root" onClick={() => copy('$')}>
        $
      </button>
      {layout.head.map(segmentButton)}
      {layout.hidden > 0 ? (
        <span className="json-crumb-part">
          <span className="json-crumb-sep" aria-hidden>
            ›
          </span>
          <span className="json-crumb-gap" title={`${layout.hidden} more levels`}>
            …
          </span>
        </span>
      ) : null}
      {layout.tail.map(segmentButton)}
      <button type="button" className="json-crumb json-crumb-full" title="Copy full path (Ctrl+Alt+P)" onClick={() => copy(full)}>
        {full}
      </button>
    </div>
  );
}

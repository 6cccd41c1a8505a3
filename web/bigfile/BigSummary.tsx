import { useEffect, useState } from 'react';
import { appStore } from '../core/store';
import { big, type BigProgress } from './api';
import { countText, formatBytes, indexTimingText, type DocumentRecord } from '../files';
import './bigSummary.css';

const EOL_NAMES: Record<string, string> = { CRLF: 'CRLF (Windows)', LF: 'LF (Unix)', CR: 'CR (classic Mac)' };

/**
 * What a large-document tab shows until the large-file viewer draws its lines:
 * the file, its encoding and line ending, and how far the line index has come.
 */
export function BigSummary({ doc }: { doc: DocumentRecord }) {
  const tab = appStore((s) => s.docs.find((d) => d.id === doc.id));
  const [progress, setProgress] = useState<BigProgress | null>(null);
  const bigId = tab?.bigId;

  useEffect(() => {
    if (bigId === undefined) return;
    setProgress(null);
    let unlisten: (() => void) | null = null;
    let gone = false;
    void big
      .onProgress((p) => {
        if (p.id === bigId) setProgress(p);
      })
      .then((off) => {
        if (gone) off();
        else unlisten = off;
      });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [bigId]);

  if (!tab || tab.kind !== 'big') return null;
  const info = tab.bigInfo;
  const indexed = info?.indexed ?? false;
  const total = progress?.totalBytes ?? info?.size ?? tab.size ?? 0;
  const done = indexed ? total : (progress?.indexedBytes ?? tab.indexProgress?.indexedBytes ?? 0);
  const share = total > 0 ? Math.min(1, done / total) : indexed ? 1 : 0;
  const lines = info?.totalLines ?? 0;
  const timing = info ? indexTimingText({ ...info, indexMs: info.indexMs, size: info.size }) : null;

  return (
    <section className="big-summary" aria-label={`${tab.name}, large file`}>
      <h2 className="big-summary-name">{tab.name}</h2>
      <p className="big-summary-path">{tab.path}</p>
      <dl className="big-summary-facts">
        <dt>Size</dt>
        <dd>{formatBytes(info?.size ?? tab.size ?? 0)}</dd>
        <dt>Encoding</dt>
        <dd>{tab.encoding}</dd>
        <dt>Line ending</dt>
        <dd>{EOL_NAMES[tab.eol] ?? tab.eol}</dd>
        <dt>Lines</dt>
        <dd>{indexed ? countText(lines, 'line') : `${countText(lines, 'line')} so far`}</dd>
      </dl>
      <div
        className="big-summary-progress"
        role="progressbar"
        aria-label="Line index"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(share * 100)}
      >
        <div className="big-summary-bar" style={{ width: `${(share * 100).toFixed(1)}%` }} />
      </div>
      <p className="big-summary-status">
        {indexed ? (timing ?? 'Indexed') : `Indexing lines: ${Math.floor(share * 100)}% of ${formatBytes(total)}`}
      </p>
    </section>
  );
}

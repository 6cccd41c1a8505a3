// The strip above a large document's lines: the mode, size and line count, the
// indexing progress, the follow chip, the Grid, Filter and Follow buttons and the key hints.

import { formatBytes, type DocumentRecord } from '../files';

const grouped = new Intl.NumberFormat('en-US');

export const FOLLOW_TITLE = 'Follow: show lines as they are added to the file, like tail -f';
export const KEY_HINT = 'Enter: edit line · Ctrl+Enter: insert · Del: delete · Shift+↑↓ / drag: select · Ctrl+F: find · Ctrl+G: go to line';

/** "indexing 42%", or "indexing…" before the first progress report. */
export function indexingText(progress: DocumentRecord['indexProgress']): string {
  if (!progress || !(progress.totalBytes > 0)) return 'indexing…';
  return `indexing ${Math.round((progress.indexedBytes / progress.totalBytes) * 100)}%`;
}

export interface BannerProps {
  tab: DocumentRecord;
  following: boolean;
  /** Why follow mode cannot start, or null. */
  followBlocked: string | null;
  onToggleFollow: () => void;
  filterOpen: boolean;
  onToggleFilter: () => void;
  /** Whether the grid is shown; null for a tab that has no grid. */
  grid: boolean | null;
  onToggleGrid: () => void;
}

export function Banner({ tab, following, followBlocked, onToggleFollow, filterOpen, onToggleFilter, grid, onToggleGrid }: BannerProps) {
  const info = tab.bigInfo;
  const size = info?.size ?? tab.size ?? 0;
  const lines = info?.totalLines ?? 0;
  const indexing = !(info?.indexed ?? false);
  const progress = tab.indexProgress;
  const share = progress && progress.totalBytes > 0 ? Math.min(1, progress.indexedBytes / progress.totalBytes) : 0;
  return (
    <div className="big-banner">
      <span className="big-banner-mode">Large file mode</span>
      <span className="big-banner-facts">
        · {formatBytes(size)} · {grouped.format(lines)} lines
      </span>
      {indexing && (
        <span className="big-banner-index">
          <span
            className="big-progress"
            role="progressbar"
            aria-label="Line index"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(share * 100)}
          >
            <span className="big-progress-bar" style={{ width: `${(share * 100).toFixed(1)}%` }} />
          </span>
          <span className="big-banner-indexing">{indexingText(progress)}</span>
        </span>
      )}
      {following && (
        <span className="big-chip" title="New lines appear as the file grows">
          Following
        </span>
      )}
      <span className="big-banner-buttons">
        {grid !== null && (
          <button
            type="button"
            className={`big-button${grid ? ' on' : ''}`}
            aria-pressed={grid}
            title={grid ? 'Show the raw text' : 'Show as a grid of columns'}
            onClick={onToggleGrid}
          >
            Grid
          </button>
        )}
        <button
          type="button"
          className={`big-button${filterOpen ? ' on' : ''}`}
          aria-pressed={filterOpen}
          title="Show only the lines that match a search"
          onClick={onToggleFilter}
        >
          Filter
        </button>
        <button
          type="button"
          className={`big-button${following ? ' on' : ''}`}
          aria-pressed={following}
          title={followBlocked ?? FOLLOW_TITLE}
          disabled={followBlocked !== null && !following}
          onClick={onToggleFollow}
        >
          Follow
        </button>
      </span>
      <span className="big-banner-hint">{KEY_HINT}</span>
    </div>
  );
}

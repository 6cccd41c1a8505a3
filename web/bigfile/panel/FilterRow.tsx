// One kept line of the filter list: its line number and its text (coloured, or as grid
// cells), or a placeholder while its page is read.

import type { DocumentRecord } from '../../files';
import { clipLongLine, ColouredText, GridCells, showCarriageReturns, splitFields, type LineKind } from '../colour';
import type { FilteredLine } from './filterPages';
import type { FilterGrid } from './LineFilterPanel';

/** Characters of a kept line drawn as text (the grid takes its first 20,000). */
const FILTER_TEXT_CHARS = 2_000;

const grouped = new Intl.NumberFormat();

export interface FilterRowProps {
  doc: DocumentRecord;
  /** The row's place in the kept lines. */
  rank: number;
  /** The 0-based line and its text, or undefined while its page is read. */
  entry: FilteredLine | undefined;
  total: number;
  cursor: boolean;
  y: number;
  rowH: number;
  lang: LineKind | null;
  grid: FilterGrid | null;
  onPress: () => void;
}

export function FilterRow({ doc, rank, entry, total, cursor, y, rowH, lang, grid, onPress }: FilterRowProps) {
  let body;
  if (!entry) body = <span className="big-text big-loading">…</span>;
  else if (grid) {
    body = <span className="big-text big-grid-cells"><GridCells fields={splitFields(entry[1], grid.separator)} widths={grid.widths} hit={null} /></span>;
  } else {
    const { shown, omitted } = clipLongLine(entry[1], FILTER_TEXT_CHARS);
    body = (
      <span className="big-text">
        <ColouredText text={showCarriageReturns(shown)} kind={lang} hit={null} />
        {omitted > 0 && (
          <span className="big-more" title="Long line: click it to see it in the file view">
            … ({grouped.format(omitted)} more chars)
          </span>
        )}
      </span>
    );
  }
  return (
    <div
      id={`${doc.id}-filter-${rank}`}
      className={`big-row${cursor ? ' cursor' : ''}`}
      role="option"
      aria-selected={cursor}
      aria-posinset={rank + 1}
      aria-setsize={total}
      style={{ top: y, height: rowH, lineHeight: `${rowH}px` }}
      onMouseDown={onPress}
    >
      <span className="big-ln">{entry ? grouped.format(entry[0] + 1) : ''}</span>
      {body}
    </div>
  );
}

// The one place that turns a line's text into what its row shows: the text cut to
// what the page can hold, carriage returns made visible, the current match marked,
// and the notice after a cut line.

import type { ReactNode } from 'react';
import { clipLongLine, ColouredText, GridCells, showCarriageReturns, splitFields, type GridSeparator, type LineKind } from './colour';

export interface LineToDraw {
  text: string;
  /** 0-based. */
  line: number;
  /** The back end cut the line at its page limit: only its start is loaded. */
  truncated: boolean;
  /** The current match on this line, in UTF-16 columns of `text`, end excluded. */
  match?: { fromCol: number; toCol: number } | null;
  /** The document's colouring, none for plain text. */
  kind?: LineKind | null;
  /** With the grid shown: the separator and the column widths; the line is drawn as cells only. */
  grid?: { separator: GridSeparator; widths: readonly number[] } | null;
}

const grouped = new Intl.NumberFormat('en-US');

export function drawLine({ text, truncated, match, kind = null, grid = null }: LineToDraw): ReactNode {
  const { shown, omitted } = clipLongLine(text);
  const hit = match && match.toCol > match.fromCol && match.fromCol < shown.length ? { start: match.fromCol, end: Math.min(match.toCol, shown.length) } : null;
  if (grid) return <GridCells fields={splitFields(shown, grid.separator)} widths={grid.widths} hit={hit} />;
  const body = <ColouredText text={showCarriageReturns(shown)} kind={kind} hit={hit} />;
  let more: ReactNode = null;
  if (truncated) {
    more = (
      <span className="big-more" title="This line is longer than 16 MB: only its start is loaded, and it cannot be edited here">
        … (line continues past 16 MB)
      </span>
    );
  } else if (omitted > 0) {
    more = (
      <span className="big-more" title="Long line: the rest is not rendered (edit the line to see all of it)">
        … ({grouped.format(omitted)} more chars)
      </span>
    );
  }
  return (
    <>
      {body}
      {more}
    </>
  );
}

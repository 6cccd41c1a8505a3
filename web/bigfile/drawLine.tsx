// The one place that turns a line's text into what its row shows: the text cut to
// what the page can hold, carriage returns made visible, the current match marked,
// and the notice after a cut line.

import type { ReactNode } from 'react';
import { ColouredText, GridCells, splitFields, type GridSeparator, type LineKind } from './colour';
import { LONG_LINE_CHARS } from './viewport';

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

/** The text cut at `limit` UTF-16 units, never inside a surrogate pair. */
export function clipText(text: string, limit = LONG_LINE_CHARS): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

const CR_SIGN = '\u240d';

export function showCarriageReturns(text: string): string {
  return text.includes('\r') ? text.replaceAll('\r', CR_SIGN) : text;
}

export function drawLine({ text, truncated, match, kind = null, grid = null }: LineToDraw): ReactNode {
  const shown = clipText(text);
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
  } else if (shown.length < text.length) {
    more = (
      <span className="big-more" title="Long line: the rest is not rendered (edit the line to see all of it)">
        … ({new Intl.NumberFormat().format(text.length - shown.length)} more chars)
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

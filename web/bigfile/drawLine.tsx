// The one place that turns a line's text into what its row shows: the text cut to
// what the page can hold, carriage returns made visible, the current match marked,
// and the notice after a cut line.

import type { ReactNode } from 'react';
import { clipLongLine, showCarriageReturns } from './colour';

export interface LineToDraw {
  text: string;
  /** 0-based. */
  line: number;
  /** The back end cut the line at its page limit: only its start is loaded. */
  truncated: boolean;
  /** The current match on this line, in UTF-16 columns of `text`, end excluded. */
  match?: { fromCol: number; toCol: number } | null;
}

const grouped = new Intl.NumberFormat('en-US');

export function drawLine({ text, truncated, match }: LineToDraw): ReactNode {
  const { shown, omitted } = clipLongLine(text);
  let body: ReactNode = showCarriageReturns(shown);
  if (match && match.toCol > match.fromCol && match.fromCol < shown.length) {
    const to = Math.min(match.toCol, shown.length);
    body = (
      <>
        {showCarriageReturns(shown.slice(0, match.fromCol))}
        <mark className="big-match">{showCarriageReturns(shown.slice(match.fromCol, to))}</mark>
        {showCarriageReturns(shown.slice(to))}
      </>
    );
  }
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

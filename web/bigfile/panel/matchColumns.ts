// Where a search result stands in its row's text: the back end gives byte
// columns of the line's UTF-8 text, the row draws UTF-16 text.

import { big, type BigMatch } from '../api';
import { byteSpanToText, LONG_LINE_CHARS, type TextRange } from '../colour';

/** The match's range in its preview (for the results list), null when it cannot be placed. */
export function previewRange(match: BigMatch): TextRange | null {
  return byteSpanToText(match.preview, match.previewCol, match.len);
}

/**
 * The match's range in its line's drawn text, null when it starts beyond what
 * the row shows. A preview that starts the line holds the answer; otherwise the
 * line is read to count the characters before the match.
 */
export async function lineRange(bigId: number, match: BigMatch): Promise<TextRange | null> {
  let text: string;
  if (match.col === match.previewCol) text = match.preview;
  else {
    const page = await big.lines(bigId, match.line, 1);
    if (page.lines.length === 0) return null;
    text = page.lines[0]!;
  }
  const range = byteSpanToText(text, match.col, match.len);
  if (!range || range.start > LONG_LINE_CHARS) return null;
  return { start: range.start, end: Math.min(range.end, LONG_LINE_CHARS) };
}

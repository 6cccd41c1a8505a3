// Where a search result stands in its row's text: the back end gives byte
// columns of the line's UTF-8 text, the row draws UTF-16 text.

import { big, type BigMatch } from '../api';
import { byteSpanToText, LONG_LINE_CHARS, type TextRange } from '../colour';

/** The match's range in its preview (for the results list), null when it cannot be placed. */
export function previewRange(match: BigMatch): TextRange | null {
  return byteSpanToText(match.preview, match.previewCol, match.len);
}

/**
 * Where the results list starts a preview. The back end cuts a preview a fixed
 * number of bytes before the match, which can fall inside a word or a number
 * ("026-12-01"); such a preview is shown from its first word: after its first
 * blank before the match, else after the first other separator, else as it is.
 * A preview that starts its line starts there.
 */
export function previewStart(match: BigMatch, range: TextRange): number {
  if (match.col === match.previewCol) return 0;
  const text = match.preview;
  const blank = text.slice(0, range.start).search(/\s/);
  if (blank >= 0) return blank + 1;
  const separator = text.slice(0, range.start).search(/[^\p{L}\p{N}_]/u);
  return separator >= 0 ? separator + 1 : 0;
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

// Byte columns of the back end's matches turned into text positions of the line
// the page draws.

import type { TextRange } from './segments';

function utf8Size(code: number): number {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  return 3;
}

/**
 * The text positions of the bytes [column, column + length) of the line's UTF-8
 * text; a column inside a character starts at the next one. Null when the
 * column lies beyond the whole text.
 */
export function byteSpanToText(text: string, column: number, length: number): TextRange | null {
  const stop = column + length;
  let bytes = 0;
  let start = -1;
  let i = 0;
  while (i < text.length) {
    if (start < 0 && bytes >= column) start = i;
    if (start >= 0 && bytes >= stop) return { start, end: i };
    const code = text.charCodeAt(i);
    const pair = code >= 0xd800 && code <= 0xdbff && i + 1 < text.length;
    bytes += pair ? 4 : utf8Size(code);
    i += pair ? 2 : 1;
  }
  if (start < 0) {
    if (bytes < column) return null;
    start = text.length;
  }
  return { start, end: text.length };
}

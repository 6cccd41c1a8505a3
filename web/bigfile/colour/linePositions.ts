// What a drawn line shows of its text: byte columns of the back end turned into
// text positions, the cut of very long lines, and visible carriage returns.

import type { TextRange } from './segments';

/** Characters of one line that the viewer puts into the page. */
export const LONG_LINE_CHARS = 20_000;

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

/** The part of a line that is drawn, and how many characters are left out after it. */
export function clipLongLine(text: string, limit = LONG_LINE_CHARS): { shown: string; omitted: number } {
  if (text.length <= limit) return { shown: text, omitted: 0 };
  // Never cut a surrogate pair in two.
  const code = text.charCodeAt(limit - 1);
  const cut = code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
  return { shown: text.slice(0, cut), omitted: text.length - cut };
}

export function showCarriageReturns(text: string): string {
  return text.includes('\r') ? text.replace(/\r/g, '\u240d') : text;
}

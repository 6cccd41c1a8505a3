// Comma- and tab-separated lines: each field in one of six column colours by its
// position, each separator as punctuation.

import { TokenList, type Token } from './token';

/** The end of the csv field starting at `at`: a quoted field runs past its closing quote to the next separator. */
export function fieldEnd(text: string, at: number, separator: string, quoted: boolean): number {
  let i = at;
  if (quoted && text[i] === '"') {
    i++;
    while (i < text.length) {
      if (text[i] === '"') {
        if (text[i + 1] === '"') {
          i += 2;
          continue;
        }
        i++;
        break;
      }
      i++;
    }
  }
  const next = text.indexOf(separator, i);
  return next < 0 ? text.length : next;
}

export function fieldTokens(text: string, separator: ',' | '\t'): Token[] {
  const out = new TokenList();
  const quoted = separator === ',';
  let start = 0;
  for (let column = 0; ; column++) {
    const end = fieldEnd(text, start, separator, quoted);
    out.add(start, end, `col${column % 6}`);
    if (end >= text.length) break;
    out.add(end, end + 1, 'punc');
    start = end + 1;
  }
  return out.tokens;
}

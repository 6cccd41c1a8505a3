// Markup lines: comments, tag punctuation and names, attribute names and values.
// Text between tags stays plain.

import { isWordChar, TokenList, type Token } from './token';

const NAME_CHAR = /[\p{L}\p{N}_:.\-]/u;

function nameEnd(text: string, at: number): number {
  let i = at;
  while (i < text.length && NAME_CHAR.test(text[i]!)) i++;
  return i;
}

export function xmlTokens(text: string): Token[] {
  const out = new TokenList();
  let i = 0;
  while (i < text.length) {
    if (text.startsWith('<!--', i)) {
      const close = text.indexOf('-->', i + 4);
      const end = close < 0 ? text.length : close + 3;
      out.add(i, end, 'com');
      i = end;
      continue;
    }
    if (text[i] !== '<') {
      const next = text.indexOf('<', i);
      if (next < 0) break;
      i = next;
      continue;
    }
    const opener = '/?!'.includes(text[i + 1] ?? ' ') && i + 1 < text.length ? 2 : 1;
    out.add(i, i + opener, 'punc');
    i += opener;
    const name = nameEnd(text, i);
    out.add(i, name, 'tagname');
    i = name;
    // Inside the tag, up to its ">".
    while (i < text.length && text[i] !== '>') {
      const c = text[i]!;
      if (c === '"' || c === "'") {
        const close = text.indexOf(c, i + 1);
        const end = close < 0 ? text.length : close + 1;
        out.add(i, end, 'str');
        i = end;
      } else if (isWordChar(c) || c === ':' || c === '-') {
        const end = nameEnd(text, i + 1);
        out.add(i, end, 'attr');
        i = end;
      } else {
        if (c === '/' || c === '?' || c === '=') out.add(i, i + 1, 'punc');
        i++;
      }
    }
    if (i < text.length) {
      out.add(i, i + 1, 'punc');
      i++;
    }
  }
  return out.tokens;
}

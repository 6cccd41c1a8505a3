// JSON lines (also JSON Lines and JSON with comments): keys, strings, numbers,
// literals and punctuation.

import { identifierEnd, isDigit, isIdentStart, quotedEnd, skipBlanks, TokenList, type Token } from './token';

const NUMBER = /-?\d+(\.\d*)?([eE][+-]?\d+)?/y;
const LITERALS = new Set(['true', 'false', 'null']);
const PUNCTUATION = new Set(['{', '}', '[', ']', ',', ':']);

export function jsonTokens(text: string): Token[] {
  const out = new TokenList();
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '"') {
      const end = quotedEnd(text, i);
      out.add(i, end, text[skipBlanks(text, end)] === ':' ? 'key' : 'str');
      i = end;
    } else if (c === '/' && text[i + 1] === '/') {
      out.add(i, text.length, 'com');
      break;
    } else if (c === '-' || isDigit(c)) {
      NUMBER.lastIndex = i;
      const end = NUMBER.exec(text) ? NUMBER.lastIndex : i + 1;
      out.add(i, end, 'num');
      i = end;
    } else if (isIdentStart(c)) {
      const end = identifierEnd(text, i);
      if (LITERALS.has(text.slice(i, end))) out.add(i, end, 'bool');
      i = end;
    } else {
      if (PUNCTUATION.has(c)) out.add(i, i + 1, 'punc');
      i++;
    }
  }
  return out.tokens;
}

// Log lines: the leading time stamp, the first level word, bracketed tags,
// quoted strings, "key=" and "key: " names, and numbers.

import { LEVEL_OF_WORD, TIMESTAMP } from './kinds';
import { identifierEnd, isDigit, isIdentStart, isWordChar, quotedEnd, TokenList, type Token } from './token';

const TAG_REACH = 80;

export function logTokens(text: string): Token[] {
  const out = new TokenList();
  const stamp = TIMESTAMP.exec(text);
  let i = stamp ? stamp[0].length : 0;
  if (stamp) out.add(0, i, 'time');
  let levelSeen = false;
  while (i < text.length) {
    const c = text[i];
    const before = i === 0 ? undefined : text[i - 1];
    if (c === '"') {
      const end = quotedEnd(text, i);
      out.add(i, end, 'str');
      i = end;
    } else if (c === '[') {
      const close = text.indexOf(']', i + 1);
      if (close > i && close - i <= TAG_REACH) {
        out.add(i, close + 1, 'tag');
        i = close + 1;
      } else i++;
    } else if (isIdentStart(c)) {
      const end = identifierEnd(text, i);
      // A name glued to a word or after a dot (a.b.ERROR, x.INFO) is part of something else.
      if (before === undefined || (!isWordChar(before) && before !== '.')) {
        const level = LEVEL_OF_WORD.get(text.slice(i, end));
        if (level && !levelSeen) {
          out.add(i, end, `lvl-${level}`);
          levelSeen = true;
        } else if (text[end] === '=' || (text[end] === ':' && text[end + 1] === ' ')) {
          out.add(i, end, 'key');
        }
      }
      i = end;
    } else if (isDigit(c) && !isWordChar(before)) {
      let end = i + 1;
      while (end < text.length && (isDigit(text[end]) || text[end] === '.')) end++;
      if (isWordChar(text[end])) {
        while (end < text.length && isWordChar(text[end])) end++;
      } else {
        out.add(i, end, 'num');
      }
      i = end;
    } else if (isWordChar(c)) {
      // The rest of a word that began with something else: nothing to colour.
      let end = i + 1;
      while (end < text.length && isWordChar(text[end])) end++;
      i = end;
    } else {
      i++;
    }
  }
  return out.tokens;
}

// Program text, one line at a time: comments, strings, literals, keywords and
// numbers. Scripts differ only in their comment character.

import { identifierEnd, isDigit, isIdentStart, isWordChar, quotedEnd, TokenList, type Token } from './token';

export const CODE_KEYWORDS: ReadonlySet<string> = new Set(
  `abstract as async await break case catch class const continue def default defer delete do elif else end enum
  except export extends final finally fn for foreach from func function go if impl implements import in instanceof
  interface is let match mod module namespace new not of or and package pass private protected pub public raise
  return self static struct super switch then this throw throws trait try type typeof unless until use using var
  void when where while with yield`.split(/\s+/),
);

const LITERALS: ReadonlySet<string> = new Set(
  ['true', 'false', 'null', 'nil', 'None', 'True', 'False', 'undefined', 'NULL', 'nullptr'],
);

export function codeTokens(text: string, script: boolean): Token[] {
  const out = new TokenList();
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (script ? c === '#' : c === '/' && text[i + 1] === '/') {
      out.add(i, text.length, 'com');
      break;
    }
    if (!script && c === '/' && text[i + 1] === '*') {
      const close = text.indexOf('*/', i + 2);
      const end = close < 0 ? text.length : close + 2;
      out.add(i, end, 'com');
      i = end;
    } else if (c === '"' || c === "'" || c === '`') {
      const end = quotedEnd(text, i);
      out.add(i, end, 'str');
      i = end;
    } else if (isIdentStart(c)) {
      const end = identifierEnd(text, i);
      const word = text.slice(i, end);
      if (LITERALS.has(word)) out.add(i, end, 'bool');
      else if (CODE_KEYWORDS.has(word)) out.add(i, end, 'kw');
      i = end;
    } else if (isDigit(c)) {
      let end = i + 1;
      while (end < text.length && (isWordChar(text[end]) || text[end] === '.')) end++;
      out.add(i, end, 'num');
      i = end;
    } else {
      i++;
    }
  }
  return out.tokens;
}

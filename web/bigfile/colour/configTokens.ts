// Settings files: YAML and INI-style lines (sections, keys, separators), with
// the value rule both share (literals, numbers, strings, trailing comments).

import { isBlank, quotedEnd, skipBlanks, TokenList, type Token } from './token';

const LITERAL_VALUE = /^(true|false|yes|no|on|off|null|~)$/i;
const NUMBER_VALUE = /^([+-]?\d[\d_]*(\.[\d_]*)?([eE][+-]?\d+)?|0[xX][0-9a-fA-F]+)$/;

/** Colours the value that runs from `at` to the line's end; `comment` holds the comment characters. */
function valueTokens(out: TokenList, text: string, at: number, comment: string): void {
  const start = skipBlanks(text, at);
  if (start >= text.length) return;
  const c = text[start]!;
  if (comment.includes(c)) {
    out.add(start, text.length, 'com');
    return;
  }
  if (c === '"' || c === "'") {
    const end = quotedEnd(text, start);
    out.add(start, end, 'str');
    const rest = skipBlanks(text, end);
    if (rest < text.length && comment.includes(text[rest]!)) out.add(rest, text.length, 'com');
    return;
  }
  let stop = text.length;
  for (let i = start + 1; i < text.length; i++) {
    if (comment.includes(text[i]!) && isBlank(text[i - 1])) {
      stop = i;
      break;
    }
  }
  let end = stop;
  while (end > start && isBlank(text[end - 1])) end--;
  const value = text.slice(start, end);
  out.add(start, end, LITERAL_VALUE.test(value) ? 'bool' : NUMBER_VALUE.test(value) ? 'num' : 'str');
  if (stop < text.length) out.add(stop, text.length, 'com');
}

/** Marks the list dashes (each followed by blanks) from `at`; answers where they end. */
function listDashes(out: TokenList, text: string, at: number): number {
  let i = at;
  while (text[i] === '-' && (i + 1 >= text.length || isBlank(text[i + 1]))) {
    out.add(i, i + 1, 'punc');
    i = skipBlanks(text, i + 1);
  }
  return i;
}

const YAML_KEY = /("(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\s#:'"\-][^:#]*)(:)(?=[ \t]|$)/y;

export function yamlTokens(text: string): Token[] {
  const out = new TokenList();
  const first = skipBlanks(text, 0);
  if (first >= text.length) return out.tokens;
  if (text[first] === '#') {
    out.add(first, text.length, 'com');
    return out.tokens;
  }
  if (/^(---|\.\.\.)\s*$/.test(text)) {
    out.add(0, 3, 'punc');
    return out.tokens;
  }
  const afterDashes = listDashes(out, text, first);
  YAML_KEY.lastIndex = afterDashes;
  const key = YAML_KEY.exec(text);
  if (key) {
    const keyEnd = afterDashes + key[1]!.length;
    out.add(afterDashes, keyEnd, 'key');
    out.add(keyEnd, keyEnd + 1, 'punc');
    valueTokens(out, text, keyEnd + 1, '#');
  } else {
    valueTokens(out, text, afterDashes, '#');
  }
  return out.tokens;
}

export function iniTokens(text: string): Token[] {
  const out = new TokenList();
  const first = skipBlanks(text, 0);
  if (first >= text.length) return out.tokens;
  const c = text[first];
  if (c === '#' || c === ';') {
    out.add(first, text.length, 'com');
    return out.tokens;
  }
  const close = text.lastIndexOf(']');
  if (c === '[' && close > first) {
    out.add(first, close + 1, 'tag');
    valueTokens(out, text, close + 1, '#;');
    return out.tokens;
  }
  let sep = -1;
  for (let i = first + 1; i < text.length; i++) {
    if (text[i] === '=' || text[i] === ':') {
      sep = i;
      break;
    }
  }
  if (sep < 0) {
    valueTokens(out, text, first, '#;');
    return out.tokens;
  }
  let keyEnd = sep;
  while (keyEnd > first && isBlank(text[keyEnd - 1])) keyEnd--;
  out.add(first, keyEnd, 'key');
  out.add(sep, sep + 1, 'punc');
  valueTokens(out, text, sep + 1, '#;');
  return out.tokens;
}

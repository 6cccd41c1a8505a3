// The vocabulary every line tokenizer shares: the token record and the small
// scanners (quoted runs, identifiers, word characters) they are built from.
// Positions are UTF-16 indexes into the line, as the page draws it.

/** A coloured range of one line: [from, to) and the class drawn as "hl-" + cls. */
export interface Token {
  from: number;
  to: number;
  cls: string;
}

/** Letters of any script, for identifiers. */
const LETTER = /\p{L}/u;
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

export function isDigit(c: string | undefined): boolean {
  return c !== undefined && c >= '0' && c <= '9';
}

export function isBlank(c: string | undefined): boolean {
  return c === ' ' || c === '\t' || c === '\f' || c === '\v';
}

export function isIdentStart(c: string | undefined): boolean {
  if (c === undefined) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c === '_') return true;
  return c > '\x7f' && LETTER.test(c);
}

function isIdentPart(c: string | undefined): boolean {
  return c !== undefined && (isIdentStart(c) || isDigit(c) || c === '$' || (c > '\x7f' && LETTER_OR_DIGIT.test(c)));
}

/** Letters, digits and "_": what counts as part of a word next to a number or identifier. */
export function isWordChar(c: string | undefined): boolean {
  return c !== undefined && (isIdentStart(c) || isDigit(c) || (c > '\x7f' && LETTER_OR_DIGIT.test(c)));
}

/** The end of the identifier starting at `at` (which holds an identifier start). */
export function identifierEnd(text: string, at: number): number {
  let i = at + 1;
  while (i < text.length && isIdentPart(text[i])) i++;
  return i;
}

/** The end of a quoted run opened at `at`: just past the next unescaped same quote, or the line's end. */
export function quotedEnd(text: string, at: number): number {
  const quote = text[at];
  let i = at + 1;
  while (i < text.length) {
    const c = text[i];
    if (c === '\\') {
      i += 2;
      continue;
    }
    if (c === quote) return i + 1;
    i++;
  }
  return text.length;
}

/** The first non-blank position at or after `at` (the line's length when none). */
export function skipBlanks(text: string, at: number): number {
  let i = at;
  while (i < text.length && isBlank(text[i])) i++;
  return i;
}

/** Collects tokens in order, dropping empty ones. */
export class TokenList {
  readonly tokens: Token[] = [];

  add(from: number, to: number, cls: string): void {
    if (to > from) this.tokens.push({ from, to, cls });
  }
}

// The replacement rules shared by every replace of the interface: how a typed
// replacement expands (escapes, group references) and how it takes the letter
// case of the text it replaces. The find bar and the Search panel both use them,
// and they match the back end's rules for large files and folders.

function isLetter(ch: string): boolean {
  return ch.toUpperCase() !== ch.toLowerCase();
}

function isUpper(ch: string): boolean {
  return ch === ch.toUpperCase() && ch !== ch.toLowerCase();
}

/**
 * The replacement in the letter case of the matched text: all upper (two or more
 * letters) gives upper case, no upper-case letter gives lower case, a capital first
 * letter capitalises the replacement, and anything else (camel case) keeps it as typed.
 */
export function preserveCaseText(matched: string, replacement: string): string {
  let letters = 0;
  let upper = 0;
  let first: string | null = null;
  for (const ch of matched) {
    if (!isLetter(ch)) continue;
    letters += 1;
    if (isUpper(ch)) upper += 1;
    first ??= ch;
  }
  if (letters === 0) return replacement;
  if (letters > 1 && upper === letters) return replacement.toUpperCase();
  if (upper === 0) return replacement.toLowerCase();
  if (first !== null && isUpper(first)) {
    const head = String.fromCodePoint(replacement.codePointAt(0) ?? 0);
    return replacement === '' ? '' : head.toUpperCase() + replacement.slice(head.length);
  }
  return replacement;
}

/** How the replacement text is read: as typed (literal), with escapes, or with escapes and group references. */
export type ReplacementMode = 'literal' | 'escapes' | 'regex';

const ESCAPES: Readonly<Record<string, string>> = { n: '\n', r: '\r', t: '\t', '\\': '\\' };

function expandEscapes(text: string): string {
  return text.replace(/\\([nrt\\])/g, (_all, ch: string) => ESCAPES[ch]);
}

/**
 * The text that replaces one match. `match` holds the whole match at 0 and the
 * capture groups after it (as a regular expression's exec result does). A "$"
 * followed by digits takes the longest leading run of them that names an
 * existing group; a reference to no group stays as written.
 */
export function expandReplacement(replacement: string, mode: ReplacementMode, match: ArrayLike<string | undefined>): string {
  if (mode === 'literal') return replacement;
  const text = expandEscapes(replacement);
  if (mode === 'escapes') return text;
  const groups = match.length - 1;
  return text.replace(/\$(&|\$|\d+)/g, (all, ref: string) => {
    if (ref === '&') return match[0] ?? '';
    if (ref === '$') return '$';
    for (let n = ref.length; n > 0; n--) {
      const group = Number(ref.slice(0, n));
      if (group >= 1 && group <= groups) return (match[group] ?? '') + ref.slice(n);
    }
    return all;
  });
}

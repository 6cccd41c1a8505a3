// Replacing in a text in the page, with the same template rules as the back end: "$$",
// "$&", "$`", "$'", "$<name>" (only when the expression has named groups) and "$d"/"$dd".

import { preserveCaseText } from '../editor';

/** The replacement of one match: `match` is the RegExp result, `text` the searched text. */
export function applyReplacementTemplate(template: string, match: RegExpExecArray, text?: string): string {
  const groups = match.length; // the whole match counts
  const named = match.groups !== undefined && Object.keys(match.groups).length > 0;
  const subject = text ?? match.input;
  let out = '';
  for (let i = 0; i < template.length; i++) {
    const c = template[i];
    if (c !== '$' || i + 1 >= template.length) {
      out += c;
      continue;
    }
    const d = template[i + 1];
    if (d === '$') {
      out += '$';
      i++;
    } else if (d === '&') {
      out += match[0];
      i++;
    } else if (d === '`') {
      out += subject.slice(0, match.index);
      i++;
    } else if (d === "'") {
      out += subject.slice(match.index + match[0].length);
      i++;
    } else if (d === '<' && named && template.indexOf('>', i + 2) >= 0) {
      const close = template.indexOf('>', i + 2);
      out += match.groups?.[template.slice(i + 2, close)] ?? '';
      i = close;
    } else if (d >= '0' && d <= '9') {
      const e = template[i + 2];
      const two = e !== undefined && e >= '0' && e <= '9' ? Number(d + e) : -1;
      if (two > 0 && two < groups) {
        out += match[two] ?? '';
        i += 2;
      } else if (d !== '0' && Number(d) < groups) {
        out += match[Number(d)] ?? '';
        i += 1;
      } else {
        out += '$';
      }
    } else {
      out += '$';
    }
  }
  return out;
}

export interface ReplaceOptions {
  isRegex: boolean;
  preserveCase: boolean;
  /** Keys "{line}:{col}" (1-based line, UTF-16 column) of matches to leave alone. */
  skip?: readonly string[];
}

/** The message of a replacement whose result would pass `resultLimit`. */
export const RESULT_TOO_LARGE = 'result too large; document left unchanged';

/**
 * The longest new text a replacement may build from a text of `length` code units: "$`"
 * and "$'" copy the whole text at every match, which would otherwise grow it with the
 * square of the matches until the page runs out of memory.
 */
export function resultLimit(length: number): number {
  return Math.min(2 ** 29 - 24, Math.max(64 * 1024 * 1024, 4 * length));
}

/** The text with every match replaced, and how many were; throws RESULT_TOO_LARGE past `resultLimit`. */
export function replaceInText(text: string, re: RegExp, replacement: string, options: ReplaceOptions): { text: string; count: number } {
  const limit = resultLimit(text.length);
  const skip = new Set(options.skip ?? []);
  const rx = new RegExp(re.source, re.flags.includes('g') ? re.flags : re.flags + 'g');
  let out = '';
  let copied = 0;
  let count = 0;
  let line = 1;
  let lineStart = 0;
  let scanned = 0;
  for (let m = rx.exec(text); m; m = rx.exec(text)) {
    if (m[0].length === 0) rx.lastIndex = m.index + 1;
    for (let i = text.indexOf('\n', scanned); i >= 0 && i < m.index; i = text.indexOf('\n', i + 1)) {
      line += 1;
      lineStart = i + 1;
    }
    scanned = m.index;
    if (skip.has(`${line}:${m.index - lineStart}`)) continue;
    let piece = options.isRegex ? applyReplacementTemplate(replacement, m, text) : replacement;
    if (options.preserveCase) piece = preserveCaseText(m[0], piece);
    if (out.length + (m.index - copied) + piece.length > limit) throw new Error(RESULT_TOO_LARGE);
    out += text.slice(copied, m.index) + piece;
    copied = m.index + m[0].length;
    count += 1;
    if (rx.lastIndex > text.length) break;
  }
  if (count === 0) return { text, count };
  if (out.length + (text.length - copied) > limit) throw new Error(RESULT_TOO_LARGE);
  return { text: out + text.slice(copied), count };
}

// The palette's fuzzy matcher: the characters of the query in order, scored so
// that runs of consecutive characters and characters at word starts rank higher,
// and matches inside a file's name or a command's title rank above the rest.

export interface Match {
  score: number;
  /** The matched character positions in the text. */
  positions: number[];
}

export const TITLE_MATCH_BONUS = 1000;
const WORD_SEPARATORS = new Set([' ', '\t', '\n', '\r', '/', '\\', '.', '_', '-', ':']);

function isWordBoundary(text: string, i: number): boolean {
  const before = text[i - 1];
  const here = text[i];
  const lowerBefore = before.toLowerCase() === before && before.toUpperCase() !== before;
  const upperHere = here.toUpperCase() === here && here.toLowerCase() !== here;
  if (lowerBefore && upperHere) return true;
  return /[0-9]/.test(here) && !/[0-9]/.test(before);
}

function startsWord(text: string, i: number): boolean {
  return i === 0 || WORD_SEPARATORS.has(text[i - 1]) || /\s/.test(text[i - 1]) || isWordBoundary(text, i);
}

function attempt(query: string, lower: string, text: string, start: number): Match | null {
  let qi = 0;
  let score = 0;
  let last = -2;
  const positions: number[] = [];
  for (let i = start; i < lower.length && qi < query.length; i++) {
    if (lower[i] !== query[qi]) continue;
    score += 1;
    if (i === last + 1) score += 3;
    if (i === 0) score += 7;
    else if (startsWord(text, i)) score += 4;
    positions.push(i);
    last = i;
    qi += 1;
  }
  if (qi < query.length) return null;
  return { score: score - 0.01 * text.length, positions };
}

/** The best match of the query's characters in the text, or null. */
export function fuzzyMatch(query: string, text: string): Match | null {
  if (query === '') return { score: 0, positions: [] };
  const q = query.toLowerCase();
  const lower = text.toLowerCase();
  if (q.length > lower.length) return null;
  let best = attempt(q, lower, text, 0);
  if (!best) return null;
  for (let e = 1; e < lower.length; e++) {
    if (lower[e] !== q[0] || !startsWord(text, e)) continue;
    const m = attempt(q, lower, text, e);
    if (m && m.score > best.score) best = m;
  }
  return best;
}

export function shiftIndexes(positions: readonly number[], offset: number): number[] {
  return positions.map((p) => p + offset);
}

/** A path's match, preferring one inside its file name. */
export function matchPath(query: string, path: string): Match | null {
  const whole = fuzzyMatch(query, path);
  const n = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1;
  if (n === 0) return whole;
  const name = fuzzyMatch(query, path.slice(n));
  if (name) {
    const inName = { score: name.score + 10 - 0.005 * path.length, positions: shiftIndexes(name.positions, n) };
    if (!whole || inName.score >= whole.score) return inName;
  }
  return whole;
}

/** A command's match over "category: title"; a match in the title alone ranks above any other. */
export function matchCommand(query: string, category: string, title: string): Match | null {
  if (query !== '') {
    const inTitle = fuzzyMatch(query, title);
    if (inTitle) return { score: inTitle.score + TITLE_MATCH_BONUS, positions: shiftIndexes(inTitle.positions, category.length + 2) };
  }
  return fuzzyMatch(query, `${category}: ${title}`);
}

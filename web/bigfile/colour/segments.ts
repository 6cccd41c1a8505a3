// Turns a line's tokens and the find match on it into the runs the viewer draws:
// each run has at most one class and is either inside the match or not.

import type { Token } from './token';

/** A range of text positions [start, end). */
export interface TextRange {
  start: number;
  end: number;
}

/** One drawn run of a line. */
export interface Segment {
  text: string;
  cls: string | null;
  hit: boolean;
}

export function mergeTokens(text: string, tokens: readonly Token[], hit: TextRange | null): Segment[] {
  const length = text.length;
  const bounds = new Set<number>([0, length]);
  for (const t of tokens) {
    bounds.add(Math.min(t.from, length));
    bounds.add(Math.min(t.to, length));
  }
  if (hit) {
    bounds.add(Math.min(hit.start, length));
    bounds.add(Math.min(hit.end, length));
  }
  const sorted = [...bounds].sort((a, b) => a - b);
  const out: Segment[] = [];
  let t = 0;
  for (let k = 0; k + 1 < sorted.length; k++) {
    const from = sorted[k]!;
    const to = sorted[k + 1]!;
    while (t < tokens.length && tokens[t]!.to <= from) t++;
    const token = tokens[t];
    const cls = token && token.from <= from && token.to >= to ? token.cls : null;
    const isHit = hit !== null && from >= hit.start && to <= hit.end;
    const last = out[out.length - 1];
    if (last && last.cls === cls && last.hit === isHit) last.text += text.slice(from, to);
    else out.push({ text: text.slice(from, to), cls, hit: isHit });
  }
  return out;
}

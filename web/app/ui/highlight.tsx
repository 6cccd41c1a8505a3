// Marking the occurrences of a search text in a label (settings, shortcuts, lists).

import type { ReactNode } from 'react';
import './highlight.css';

/**
 * The text cut at the occurrences of the query (trimmed, case ignored, left to right without
 * overlaps): before the first match, the match, between, the next match, ..., after the last
 * (possibly empty). The pieces keep the text's own letters. An empty query gives one piece.
 */
export function splitMatches(text: string, query: string): string[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [text];
  const lower = text.toLowerCase();
  const pieces: string[] = [];
  let from = 0;
  for (let at = lower.indexOf(q); at >= 0; at = lower.indexOf(q, from)) {
    pieces.push(text.slice(from, at), text.slice(at, at + q.length));
    from = at + q.length;
  }
  pieces.push(text.slice(from));
  return pieces;
}

/** The text with every match of the query marked. */
export function highlightMatches(text: string, query: string): ReactNode {
  const pieces = splitMatches(text, query);
  if (pieces.length === 1) return text;
  return pieces.map((piece, i) =>
    i % 2 === 1 ? (
      <mark key={i} className="match-hl">
        {piece}
      </mark>
    ) : (
      piece
    ),
  );
}

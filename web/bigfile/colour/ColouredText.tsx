import type { ReactNode } from 'react';
import type { LineKind } from './kinds';
import { mergeTokens, type TextRange } from './segments';
import { tokenizeLine } from './tokenize';
import './colour.css';

/**
 * One line's text drawn with its colouring (none for plain lines) and the find
 * match marked; `text` is what the row shows, already cut and with visible
 * carriage returns.
 */
export function ColouredText({ text, kind, hit }: { text: string; kind: LineKind | null; hit: TextRange | null }): ReactNode {
  const tokens = kind ? tokenizeLine(kind, text) : [];
  if (tokens.length === 0 && !hit) return text;
  return mergeTokens(text, tokens, hit).map((segment, k) => {
    const cls = segment.cls ? `hl-${segment.cls}` : undefined;
    if (segment.hit) {
      return (
        <mark key={k} className={cls ? `big-match ${cls}` : 'big-match'}>
          {segment.text}
        </mark>
      );
    }
    return cls ? (
      <span key={k} className={cls}>
        {segment.text}
      </span>
    ) : (
      segment.text
    );
  });
}

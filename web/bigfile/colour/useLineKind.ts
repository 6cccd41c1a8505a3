import { useRef } from 'react';
import { detectLineKind, type LineKind } from './kinds';

/**
 * The colouring of a viewer's document, decided once: from the name alone when
 * its extension tells, else from the first page once it is loaded; decided
 * again only when the name or the colouring setting changes.
 */
export function useLineKind(name: string, enabled: boolean, firstPage: readonly string[] | undefined): LineKind | null {
  const decided = useRef<{ name: string; enabled: boolean; kind: LineKind | null } | null>(null);
  const last = decided.current;
  if (last && last.name === name && last.enabled === enabled) return last.kind;
  if (!enabled) {
    decided.current = { name, enabled, kind: null };
    return null;
  }
  const byName = detectLineKind(name, []);
  if (byName === null && firstPage === undefined) return null;
  const kind = byName ?? detectLineKind(name, firstPage ?? []);
  decided.current = { name, enabled, kind };
  return kind;
}

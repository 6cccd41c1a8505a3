// Go to Line: reading "line[:column]" and the hint shown under the field.

export interface GotoPlace {
  line: number;
  col: number;
}

/** The line and column at the start of the text ("12", "12:5", "12, 5"); whatever follows is ignored. */
export function parseGotoLine(text: string): GotoPlace | null {
  const m = /^\s*(\d+)(?:\s*[:,]\s*(\d+))?/.exec(text);
  if (!m) return null;
  return { line: Number(m[1]), col: m[2] !== undefined ? Number(m[2]) : 1 };
}

/** What the document offers: its line count (0 when unknown) and whether that count is still growing. */
export interface GotoScope {
  lines: number;
  indexing: boolean;
  cursorLine: number;
  /** A text tab, whose position Escape restores. */
  text: boolean;
}

export function gotoOutOfRange(place: GotoPlace, scope: GotoScope): boolean {
  if (scope.lines <= 0) return false;
  if (place.line < 1) return true;
  return !scope.indexing && place.line > scope.lines;
}

export function gotoPlaceholder(scope: GotoScope): string {
  if (scope.lines <= 0) return 'Go to line[:column]';
  return `Go to line[:column]  (1–${scope.lines.toLocaleString()}${scope.indexing ? '+, still indexing' : ''})`;
}

export function gotoHint(query: string, scope: GotoScope): { text: string; error: boolean } {
  const place = parseGotoLine(query);
  const n = scope.lines.toLocaleString();
  if (place && gotoOutOfRange(place, scope)) {
    return { text: `Line ${place.line} is out of range (1–${n}). Enter jumps to the nearest line.`, error: true };
  }
  if (place) {
    const column = place.col > 1 ? `, column ${place.col}` : '';
    return { text: `Press Enter to jump to line ${place.line}${column}.${scope.text ? ' Escape restores the previous position.' : ''}`, error: false };
  }
  if (query.trim() !== '') return { text: 'Type a line number, optionally followed by :column.', error: false };
  const of = scope.lines > 0 ? ` of ${n}` : '';
  return { text: `Current: line ${scope.cursorLine}${of}. Type a line number and press Enter.`, error: false };
}

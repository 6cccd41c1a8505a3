// The conflict blocks git writes into a file ("<<<<<<<", an optional "|||||||" base
// section, "=======", ">>>>>>>"), read from a list of lines. The merge view parses
// its file with this reader and the text editor's conflict actions use it too, so
// both agree on what a conflict is.

/** One conflict block, by its marker lines (0-based line indexes). */
export interface ConflictBlock {
  start: number;
  /** The "|||||||" line, or null without a base section. */
  base: number | null;
  mid: number;
  end: number;
  currentLabel: string;
  incomingLabel: string;
}

/** Which side (or both, current first) a conflict is resolved with. */
export type ConflictChoice = 'current' | 'incoming' | 'both';

const LABEL_MAX = 48;
const LABEL_CUT = 47;

function stripCr(line: string): string {
  return line.endsWith('\r') ? line.slice(0, -1) : line;
}

/** The label after a run of seven `mark` characters, or null when the line is no such marker. */
function markerLabel(line: string, mark: string): string | null {
  const run = mark.repeat(7);
  if (!line.startsWith(run)) return null;
  if (line.length === 7) return '';
  return line[7] === ' ' ? line.slice(8) : null;
}

/** The conflict blocks of the lines, in order; a new start line restarts an open block. */
export function readConflictBlocks(lines: readonly string[]): ConflictBlock[] {
  const blocks: ConflictBlock[] = [];
  let open: { start: number; base: number | null; mid: number | null; currentLabel: string } | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const first = lines[i].charCodeAt(0);
    // Only lines that begin with one of the marker characters can be markers.
    if (first !== 60 && first !== 61 && first !== 62 && first !== 124) continue;
    const line = stripCr(lines[i]);
    const startLabel = markerLabel(line, '<');
    if (startLabel !== null) {
      open = { start: i, base: null, mid: null, currentLabel: startLabel };
      continue;
    }
    if (!open) continue;
    if (open.mid === null) {
      if (line === '=======') open.mid = i;
      else if (open.base === null && markerLabel(line, '|') !== null) open.base = i;
      continue;
    }
    const endLabel = markerLabel(line, '>');
    if (endLabel !== null) {
      blocks.push({ start: open.start, base: open.base, mid: open.mid, end: i, currentLabel: open.currentLabel, incomingLabel: endLabel });
      open = null;
    }
  }
  return blocks;
}

/** The lines of one side of a block (or both, current first), without the markers. */
export function conflictSideLines(lines: readonly string[], block: ConflictBlock, choice: ConflictChoice): string[] {
  const current = lines.slice(block.start + 1, block.base ?? block.mid);
  const incoming = lines.slice(block.mid + 1, block.end);
  if (choice === 'current') return current;
  if (choice === 'incoming') return incoming;
  return [...current, ...incoming];
}

/** "Current" or "Incoming", with the block's label in brackets when it has one (long labels cut). */
export function conflictSideLabel(side: 'current' | 'incoming', label: string): string {
  const word = side === 'current' ? 'Current' : 'Incoming';
  const trimmed = label.trim();
  if (trimmed === '') return word;
  const shown = trimmed.length > LABEL_MAX ? `${trimmed.slice(0, LABEL_CUT)}…` : trimmed;
  return `${word} (${shown})`;
}

// A server's diagnostics as the editor and the Problems list hold them: offsets into the
// tab's current text, 1-based line and column, and a severity word.

import type { Text } from '@codemirror/state';

export type Severity = 'error' | 'warning' | 'info' | 'hint';

export interface Problem {
  from: number;
  to: number;
  line: number;
  col: number;
  severity: Severity;
  message: string;
  source?: string;
}

export interface ServerDiagnostic {
  range: { start: { line: number; character: number }; end: { line: number; character: number } };
  severity?: number;
  message: string;
  source?: string;
}

function offsetOf(doc: Text, pos: { line: number; character: number }): number {
  const line = Math.floor(pos.line);
  if (!(line >= 0) || line >= doc.lines) return doc.length;
  const info = doc.line(line + 1);
  const ch = Math.max(0, Math.floor(pos.character) || 0);
  return info.from + Math.min(ch, info.length);
}

export function severityOf(n: number | undefined): Severity {
  return n === 2 ? 'warning' : n === 3 ? 'info' : n === 4 ? 'hint' : 'error';
}

/** The diagnostics placed in the text (a line past its end goes to the end), in their order. */
export function placeDiagnostics(doc: Text, diagnostics: readonly ServerDiagnostic[]): Problem[] {
  const out: Problem[] = [];
  for (const d of diagnostics) {
    if (!d || !d.range || typeof d.message !== 'string') continue;
    const from = offsetOf(doc, d.range.start);
    const to = Math.max(from, offsetOf(doc, d.range.end));
    const p: Problem = {
      from,
      to,
      line: Math.floor(d.range.start.line) + 1,
      col: Math.floor(d.range.start.character) + 1,
      severity: severityOf(d.severity),
      message: d.message,
    };
    if (typeof d.source === 'string') p.source = d.source;
    out.push(p);
  }
  return out;
}

export function byPosition(a: Problem, b: Problem): number {
  return a.from - b.from;
}

/** The diagnostics placed in the text, sorted by start. */
export function toProblems(doc: Text, diagnostics: readonly ServerDiagnostic[]): Problem[] {
  return placeDiagnostics(doc, diagnostics).sort(byPosition);
}

const ORDER: Record<Severity, number> = { error: 0, warning: 1, info: 2, hint: 3 };

/** The Problems list's order: by severity, then position. */
export function byListOrder(a: Problem, b: Problem): number {
  return ORDER[a.severity] - ORDER[b.severity] || a.from - b.from;
}

/** The last three non-blank lines of a server's error output, joined by line feeds. */
export function lastStderrLines(stderr: string): string {
  return stderr
    .split(/\r?\n/)
    .filter((l) => l.trim() !== '')
    .slice(-3)
    .join('\n');
}

/** The status tip of a server that exited. */
export function exitText(code: number | null, stderr: string): string {
  let text = 'Exited';
  if (code !== null && code !== undefined) text += ` with code ${code}`;
  const tail = lastStderrLines(stderr);
  if (tail) text += ': ' + tail;
  return text;
}

/** The status text of a "$/progress" report; null when the work ended. */
export function progressText(value: { kind?: string; title?: string; message?: string; percentage?: number }): string | null {
  if (value.kind === 'end') return null;
  let text = value.title || value.message || 'Working';
  if (typeof value.percentage === 'number') text += ` ${Math.round(value.percentage)}%`;
  return text;
}

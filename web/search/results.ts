// The results tree's pure rules: keys, the rendering budget, the preview's lead, the folder
// label, finding a result again after edits, leaving results out and the notes of the
// Replace All confirmation.

import type { SearchMatch } from './api';
import type { FileResults } from './query';
import type { SearchState } from './state';

export const RESULTS_PER_FILE = 500;
export const ROW_BUDGET = 1500;
export const MORE_ROWS = 3000;
export const RELOCATE_LINES = 5;
export const PAGE_ROWS = 15;
export const SKIPPED_LISTED = 8;

export function resultKey(m: Pick<SearchMatch, 'path' | 'line' | 'col'>): string {
  return `${m.path}:${m.line}:${m.col}`;
}
export function fileKey(path: string): string {
  return `file:${path}`;
}
export function excludedKey(m: Pick<SearchMatch, 'line' | 'col'>): string {
  return `${m.line}:${m.col}`;
}

export type Row =
  | { kind: 'file'; key: string; file: FileResults }
  | { kind: 'result'; key: string; file: FileResults; match: SearchMatch }
  | { kind: 'more'; key: string; file: FileResults; hidden: number };

/** The rows within the budget, and how many files were left unrendered. */
export function rowBudget(
  files: readonly FileResults[],
  collapsed: ReadonlySet<string>,
  budget: number,
): { rows: Row[]; unrenderedFiles: number } {
  const rows: Row[] = [];
  let left = budget;
  for (let i = 0; i < files.length; i++) {
    const file = files[i];
    if (left <= 0) return { rows, unrenderedFiles: files.length - i };
    rows.push({ kind: 'file', key: fileKey(file.path), file });
    left -= 1;
    if (collapsed.has(file.path)) continue;
    const shown = Math.min(file.matches.length, RESULTS_PER_FILE, left);
    for (let k = 0; k < shown; k++) {
      const match = file.matches[k];
      rows.push({ kind: 'result', key: resultKey(match), file, match });
    }
    left -= shown;
    if (shown === RESULTS_PER_FILE && file.matches.length > RESULTS_PER_FILE)
      rows.push({ kind: 'more', key: `more:${file.path}`, file, hidden: file.matches.length - RESULTS_PER_FILE });
  }
  return { rows, unrenderedFiles: 0 };
}

/** The navigable results: the first 500 of every file, folded or not. */
export function navigable(files: readonly FileResults[]): SearchMatch[] {
  return files.flatMap((f) => f.matches.slice(0, RESULTS_PER_FILE));
}

/** The end of the preview before the match: at most 3 words within 32 characters. */
export function previewLead(text: string, cut: boolean): string {
  const runs = text.match(/\s+|\S+\s*/g) ?? [];
  let taken = '';
  let words = 0;
  let dropped = false;
  for (let i = runs.length - 1; i >= 0; i--) {
    const run = runs[i];
    const isWord = /\S/.test(run);
    if (isWord && words >= 3) {
      dropped = true;
      break;
    }
    if (taken.length + run.length > 32) {
      if (taken.trim() === '') taken = run.slice(run.length - Math.min(12, 32 - taken.length)) + taken;
      dropped = true;
      break;
    }
    taken = run + taken;
    if (isWord) words += 1;
  }
  if (cut || (dropped && taken.length < text.length)) return '…' + taken.replace(/^\s+/, ' ');
  return taken.replace(/^\s+/, '');
}

/** The folder of a result's file relative to the root that holds it. */
export function resultDir(path: string, roots: readonly string[]): string {
  const slash = path.lastIndexOf('/');
  const dir = slash > 0 ? path.slice(0, slash) : slash === 0 ? '/' : '';
  for (const raw of roots) {
    const root = raw.replace(/[\\/]+$/, '');
    if (dir.toLowerCase() === root.toLowerCase()) return '';
    const lower = dir.toLowerCase();
    const r = root.toLowerCase();
    if (lower.startsWith(r + '/') || lower.startsWith(r + '\\')) return dir.slice(root.length + 1);
  }
  return dir;
}

/** Where a result's text is now: its line (1-based) and column, or null when it is gone. */
export function relocateMatch(text: string, m: SearchMatch): { line: number; col: number } | null {
  let probe = m.preview.slice(m.previewCol, m.previewCol + m.len);
  const lf = probe.indexOf('\n');
  if (lf >= 0) probe = probe.slice(0, lf);
  const lines = text.split('\n').map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l));
  const at = m.line - 1;
  if (probe === '') return at < lines.length ? { line: m.line, col: m.col } : null;
  if (at < lines.length && lines[at].startsWith(probe, m.col)) return { line: m.line, col: m.col };
  for (let d = 0; d <= RELOCATE_LINES; d++) {
    for (const i of d === 0 ? [at] : [at - d, at + d]) {
      if (i < 0 || i >= lines.length) continue;
      const col = lines[i].indexOf(probe);
      if (col >= 0) return { line: i + 1, col };
    }
  }
  return null;
}

type LeaveState = Pick<SearchState, 'files' | 'excluded' | 'totalMatches' | 'leftOut' | 'activeKey'>;

/** The state after leaving one result (or a whole file) out. */
export function leaveOut(s: LeaveState, path: string, match?: SearchMatch): Partial<SearchState> {
  const file = s.files.find((f) => f.path === path);
  if (!file) return {};
  const excluded = { ...s.excluded };
  let files: FileResults[];
  let removed: number;
  let activeKey = s.activeKey;
  if (match && file.matches.length > 1) {
    const key = resultKey(match);
    files = s.files.map((f) => (f === file ? { ...f, matches: f.matches.filter((m) => resultKey(m) !== key) } : f));
    excluded[path] = [...(excluded[path] ?? []), excludedKey(match)];
    removed = 1;
    if (activeKey === key) activeKey = null;
  } else {
    files = s.files.filter((f) => f !== file);
    delete excluded[path];
    removed = file.matches.length;
    if (activeKey && file.matches.some((m) => resultKey(m) === activeKey)) activeKey = null;
  }
  return {
    files,
    excluded,
    totalMatches: Math.max(0, s.totalMatches - removed),
    leftOut: s.leftOut + removed,
    activeKey,
  };
}

export function dropDeletedPaths(s: LeaveState, paths: readonly string[]): Partial<SearchState> {
  const gone = new Set(paths);
  const dropped = s.files.filter((f) => gone.has(f.path));
  if (dropped.length === 0) return {};
  const excluded = { ...s.excluded };
  let leftOut = s.leftOut;
  for (const p of paths) {
    leftOut -= excluded[p]?.length ?? 0;
    delete excluded[p];
  }
  const count = dropped.reduce((n, f) => n + f.matches.length, 0);
  const activeGone = s.activeKey !== null && dropped.some((f) => f.matches.some((m) => resultKey(m) === s.activeKey));
  return {
    files: s.files.filter((f) => !gone.has(f.path)),
    totalMatches: Math.max(0, s.totalMatches - count),
    excluded,
    leftOut: Math.max(0, leftOut),
    activeKey: activeGone ? null : s.activeKey,
  };
}

/** Merges one "search:results" batch into the files, in arrival order. */
export function mergeBatch(files: readonly FileResults[], matches: readonly SearchMatch[]): FileResults[] {
  const out = files.slice();
  for (let i = 0; i < matches.length; ) {
    let j = i;
    while (j < matches.length && matches[j].path === matches[i].path) j++;
    const group = matches.slice(i, j);
    const last = out[out.length - 1];
    if (last && last.path === group[0].path) out[out.length - 1] = { ...last, matches: [...last.matches, ...group] };
    else out.push({ path: group[0].path, matches: group });
    i = j;
  }
  return out;
}

/** The notes of the Replace All confirmation about matches it replaces without listing them. */
export function replaceAllNotes(hidden: number, extra: number, stoppedAtMax: boolean, maxResults: number, cappedFiles: number): string[] {
  const out: string[] = [];
  const n = (x: number) => x.toLocaleString();
  if (hidden > 0)
    out.push(`${n(hidden)} of them ${hidden > 1 ? 'are' : 'is'} not listed (only the first 500 results of a file are) and will be replaced too.`);
  if (extra > 0)
    out.push(
      `${n(extra)} more ${extra > 1 ? 'matches' : 'match'} that ${extra > 1 ? 'are' : 'is'} not listed (past Max, ${n(maxResults)}) will also be replaced.`,
    );
  const reasons: string[] = [];
  if (stoppedAtMax && extra === 0) reasons.push(`the search stopped at Max (${n(maxResults)})`);
  if (cappedFiles > 0)
    reasons.push(cappedFiles === 1 ? 'a line in 1 file has more than 1,000 matches' : `a line in ${n(cappedFiles)} files has more than 1,000 matches`);
  if (reasons.length > 0) out.push(`More matches that are not listed may also be replaced: ${reasons.join(', and ')}.`);
  return out;
}

// Texts that several views show about documents: sizes, durations, rates, the
// timing line of large-file operations, counted nouns and untitled names.

const numberFormat = new Intl.NumberFormat();

/** "1 tab", "2 tabs", with the number in the user's format. */
export function countText(n: number, word: string, plural = `${word}s`): string {
  return `${numberFormat.format(n)} ${n === 1 ? word : plural}`;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1_048_576) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1_073_741_824) return `${(n / 1_048_576).toFixed(1)} MB`;
  return `${(n / 1_073_741_824).toFixed(2)} GB`;
}

export function formatSeconds(ms: number): string {
  const s = ms / 1000;
  const digits = s < 1 ? 3 : s < 10 ? 2 : 1;
  return `${s.toFixed(digits)} s`;
}

/** "512 MB/s" or "2.00 GB/s"; "" when either figure is missing. */
export function formatThroughput(bytes: number, ms: number): string {
  if (!(bytes > 0) || !(ms > 0)) return '';
  const rate = (bytes / ms) * 1000;
  const gib = 1_073_741_824;
  if (rate >= gib) {
    const g = rate / gib;
    return `${g.toFixed(g < 10 ? 2 : 1)} GB/s`;
  }
  return `${Math.round(rate / 1_048_576)} MB/s`;
}

export interface Timing {
  label: string;
  ms: number;
  bytes?: number;
}

/** "Save in 1.23 s (512 MB/s)". */
export function timingText(timing: Timing): string {
  const base = `${timing.label} in ${formatSeconds(timing.ms)}`;
  const rate = formatThroughput(timing.bytes ?? 0, timing.ms);
  return rate === '' ? base : `${base} (${rate})`;
}

export interface IndexFigures {
  indexed: boolean;
  indexMs: number | null;
  indexThreads: number;
  size: number;
}

/** "indexed in 1.20 s (8 threads, 2.00 GB/s)", or null before the index is complete. */
export function indexTimingText(info: IndexFigures): string | null {
  if (!info.indexed || info.indexMs === null || info.indexMs === undefined) return null;
  const parts: string[] = [];
  if (info.indexThreads > 0) parts.push(countText(info.indexThreads, 'thread'));
  const rate = formatThroughput(info.size, info.indexMs);
  if (rate !== '') parts.push(rate);
  const base = `indexed in ${formatSeconds(info.indexMs)}`;
  return parts.length > 0 ? `${base} (${parts.join(', ')})` : base;
}

/** The smallest n from 1 such that no open tab is named "Untitled-{n}". */
export function nextUntitledNumber(names: Iterable<string>): number {
  const taken = new Set<number>();
  for (const name of names) {
    const m = /^Untitled-([1-9]\d*)$/.exec(name);
    if (m) taken.add(Number(m[1]));
  }
  let n = 1;
  while (taken.has(n)) n += 1;
  return n;
}

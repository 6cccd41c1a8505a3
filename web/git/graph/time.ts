// Commit times as the graph shows them. Times are Unix seconds.

const UNITS: readonly [number, string][] = [
  [31_536_000, 'year'],
  [2_592_000, 'month'],
  [604_800, 'week'],
  [86_400, 'day'],
  [3_600, 'hour'],
  [60, 'minute'],
];

/** "{n} {unit} ago" in the largest unit that fits once, or "just now". */
export function relativeTime(time: number, nowMs = Date.now()): string {
  const seconds = Math.max(0, Math.round(nowMs / 1000 - time));
  for (const [size, unit] of UNITS) {
    if (seconds >= size) {
      const n = Math.floor(seconds / size);
      return `${n} ${unit}${n === 1 ? '' : 's'} ago`;
    }
  }
  return 'just now';
}

/** The platform's local date and time. */
export function localDateTime(time: number): string {
  return new Date(time * 1000).toLocaleString();
}

/** A stash's subject as its rows show it: "WIP on {branch}: x" as "WIP at x", "On {branch}: x" as "x". */
export function stashTitle(summary: string): string {
  const wip = /^WIP on [^:]*: (.*)$/s.exec(summary);
  if (wip) return `WIP at ${wip[1]}`;
  const on = /^On [^:]*: (.*)$/s.exec(summary);
  return on ? on[1] : summary;
}

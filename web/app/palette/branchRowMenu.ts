// The branch picker's row menu: where it stands and how its keys move between entries.

import type { RefMenuEntry } from '../../git';

/** The row menu's width, and the height kept free below its top, in pixels. */
export const ROW_MENU_WIDTH = 236;
export const ROW_MENU_ROOM = 200;
const EDGE = 4;

/** The menu's corner for a point, kept inside the window. */
export function rowMenuPlace(x: number, y: number, room: { width: number; height: number }): { left: number; top: number } {
  return {
    left: Math.max(EDGE, Math.min(x, room.width - ROW_MENU_WIDTH)),
    top: Math.max(EDGE, Math.min(y, room.height - ROW_MENU_ROOM)),
  };
}

/** The next enabled entry from `at` in a direction, wrapping; -1 when none is enabled. */
export function nextEnabled(entries: readonly RefMenuEntry[], at: number, step: 1 | -1): number {
  const n = entries.length;
  for (let k = 1; k <= n; k++) {
    const i = (((at + step * k) % n) + n) % n;
    if (entries[i].disabled === null) return i;
  }
  return -1;
}

/** The first enabled entry, or -1. */
export function firstEnabled(entries: readonly RefMenuEntry[]): number {
  return entries.findIndex((e) => e.disabled === null);
}

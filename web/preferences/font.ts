// The font picker's families and the check whether the first family of a CSS font
// list is installed, by measuring a sample text in a 2D canvas.

import { DEFAULT_SETTINGS } from '../settings';

/** The families the picker offers when they are installed. */
export const FONT_FAMILIES: readonly string[] = [
  'Cascadia Code',
  'Cascadia Mono',
  'Consolas',
  'Courier New',
  'Lucida Console',
  'JetBrains Mono',
  'Fira Code',
  'Source Code Pro',
  'IBM Plex Mono',
  'Hack',
  'Roboto Mono',
  'Ubuntu Mono',
  'Iosevka',
  'Victor Mono',
  'DejaVu Sans Mono',
  'Inconsolata',
];

const GENERIC = new Set(['monospace', 'sans-serif', 'serif', 'system-ui', 'ui-monospace', 'cursive', 'fantasy', 'math', 'emoji']);
const SAMPLE = 'mmmmmmmmmmlli10OWw@#';
const BASES = ['monospace', 'serif', 'sans-serif'] as const;

/** The first family of a CSS font list, without its quotes. */
export function firstFamily(list: string): string {
  return list.split(',')[0].trim().replace(/^["']|["']$/g, '').trim();
}

/** The setting's value for one family of the picker. */
export function familyValue(family: string): string {
  return `"${family}", monospace`;
}

export const DEFAULT_FONT = DEFAULT_SETTINGS.fontFamily;

/** Measures a text in a CSS font; null when it cannot. */
export type Measure = (font: string, text: string) => number | null;

/**
 * Whether the first family of the list is missing: not generic, and its width with
 * each generic fallback equals the fallback's own. Without a measurement it counts
 * as installed.
 */
export function familyMissing(list: string, measure: Measure): boolean {
  const family = firstFamily(list);
  if (family === '' || GENERIC.has(family.toLowerCase())) return false;
  for (const base of BASES) {
    const plain = measure(`32px ${base}`, SAMPLE);
    const withFamily = measure(`32px "${family}", ${base}`, SAMPLE);
    if (plain === null || withFamily === null) return false;
    if (plain !== withFamily) return false;
  }
  return true;
}

let context: CanvasRenderingContext2D | null | undefined;

/** The canvas measurement of the page; null when no canvas is there or it fails. */
export const canvasMeasure: Measure = (font, text) => {
  try {
    if (context === undefined) context = document.createElement('canvas').getContext('2d');
    if (!context) return null;
    context.font = font;
    return context.measureText(text).width;
  } catch {
    return null;
  }
};

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { terminalTheme } from './view';

const CSS = readFileSync(path.join(__dirname, '..', 'styles', 'theme.css'), 'utf8');

/** The custom properties of the first rule whose selector is exactly `selector`. */
function variablesOf(selector: string): Map<string, string> {
  const at = CSS.indexOf(`${selector} {`);
  const body = CSS.slice(CSS.indexOf('{', at) + 1, CSS.indexOf('\n}', at));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

const contrast = (a: string, b: string) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

const NAMES = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'].flatMap((n) => [n, `bright-${n}`]);

describe('terminal colours', () => {
  it.each([
    [':root', '#ffffff'],
    [':root[data-theme="dark"]', '#1c1c1c'],
  ])('every one of the sixteen colours of %s can be read on its background', (selector, background) => {
    const vars = variablesOf(selector);
    for (const name of NAMES) {
      const colour = vars.get(`--term-${name}`);
      expect(colour, name).toMatch(/^#[0-9a-f]{6}$/);
      // Black on a dark background and white on a light one are the programs' own choice.
      if ((selector === ':root' && name === 'bright-white') || (selector !== ':root' && name === 'black')) continue;
      expect(contrast(colour!, background), `${name} ${colour}`).toBeGreaterThanOrEqual(selector === ':root' ? 4.5 : 2.5);
    }
  });

  it('hands the page variables to the terminal under its own names', () => {
    const root = document.documentElement.style;
    root.setProperty('--term-bg', '#fff');
    root.setProperty('--term-bright-green', '#0b6a0b');
    root.setProperty('--term-blue', '#0451a5');
    const theme = terminalTheme();
    expect([theme.background, theme.cursorAccent, theme.brightGreen, theme.blue]).toEqual(['#fff', '#fff', '#0b6a0b', '#0451a5']);
    expect(theme.red).toBeUndefined();
  });
});

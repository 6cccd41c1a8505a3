import { describe, expect, it } from 'vitest';
import { familyMissing, firstFamily, type Measure } from './font';

// A measurement in which only the named families exist: an installed family makes
// the text wider than any fallback, a missing one falls through to the fallback.
function fontsOf(installed: string[]): Measure {
  const base: Record<string, number> = { monospace: 100, serif: 90, 'sans-serif': 80 };
  return (font) => {
    const families = font.replace(/^32px /, '').split(',').map((f) => f.trim().replace(/"/g, ''));
    for (const f of families) {
      if (f in base) return base[f];
      if (installed.includes(f)) return 123;
    }
    return 0;
  };
}

describe('font detection', () => {
  it.each([
    ['"Cascadia Code", Consolas, monospace', 'Cascadia Code'],
    ["'Fira Code', monospace", 'Fira Code'],
    ['  Hack ', 'Hack'],
    ['', ''],
  ])('the first family of %j is %j', (list, family) => {
    expect(firstFamily(list)).toBe(family);
  });

  it.each([
    ['"DejaVu Sans Mono", monospace', false],
    ['"Cascadia Code", "DejaVu Sans Mono", monospace', true],
    ['monospace, "Cascadia Code"', false],
    ['ui-monospace', false],
    ['Serif', false],
  ])('%j missing: %j', (list, missing) => {
    expect(familyMissing(list, fontsOf(['DejaVu Sans Mono']))).toBe(missing);
  });

  it('counts a family as installed when nothing can be measured', () => {
    expect(familyMissing('"Nowhere Mono", monospace', () => null)).toBe(false);
  });
});

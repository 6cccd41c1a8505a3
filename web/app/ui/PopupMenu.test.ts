import { describe, expect, it } from 'vitest';
import { MENU_SEPARATOR, menuEdge, placeMenu, shownItems, type MenuItem } from './PopupMenu';

const screen = { width: 1000, height: 700 };
const size = { width: 220, height: 160 };

function button(left: number, top: number, bottom: number): { below: DOMRect } {
  return { below: { left, top, bottom, right: left + 60, width: 60, height: bottom - top, x: left, y: top } as DOMRect };
}

describe('placing a pop-up menu', () => {
  it('opens below its button, or at the pointer', () => {
    expect(placeMenu(button(100, 40, 62), size, screen)).toEqual({ left: 100, top: 62 });
    expect(placeMenu({ x: 300, y: 200 }, size, screen)).toEqual({ left: 300, top: 200 });
  });

  it('opens upward when there is no room below', () => {
    // A button in the bottom panel: the menu ends at the button's top.
    expect(placeMenu(button(500, 600, 622), size, screen)).toEqual({ left: 500, top: 440 });
    expect(placeMenu({ x: 10, y: 650 }, size, screen)).toEqual({ left: 10, top: 490 });
  });

  it('stays 4 pixels inside the window', () => {
    expect(placeMenu({ x: 990, y: 10 }, size, screen)).toEqual({ left: 776, top: 10 });
    expect(placeMenu({ x: -20, y: 100 }, size, screen)).toEqual({ left: 4, top: 100 });
    expect(placeMenu({ x: 50, y: 100 }, { width: 220, height: 800 }, screen)).toEqual({ left: 50, top: 4 });
  });
});

describe('one edge of a menu', () => {
  it('keeps 4 px from both window edges', () => {
    expect(menuEdge(100, 220, 1000)).toBe(100);
    expect(menuEdge(900, 220, 1000)).toBe(776);
    expect(menuEdge(-20, 220, 1000)).toBe(4);
    expect(menuEdge(50, 2000, 1000)).toBe(4);
    // The tab menu near the right edge of a 1,000 px window.
    expect(menuEdge(990, 220, 1000)).toBe(776);
  });
});

describe('the rules between entries', () => {
  const entry = (label: string): MenuItem => ({ label, run: () => undefined });
  it.each([
    ['none first, last or doubled', [MENU_SEPARATOR, entry('a'), MENU_SEPARATOR, MENU_SEPARATOR, entry('b'), MENU_SEPARATOR], ['a', '—', 'b']],
    ['only rules', [MENU_SEPARATOR, MENU_SEPARATOR], []],
    ['no rules', [entry('a'), entry('b')], ['a', 'b']],
  ] as const)('%s', (_case, items, expected) => {
    expect(shownItems(items).map((item) => (item === MENU_SEPARATOR ? '—' : item.label))).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { bigPositionText, popupPosition, positionText } from './StatusBar';
import { tabKeyAction } from './TabStrip';
import { brandTitle, windowTitle } from './TitleBar';
import { distinctPaths } from './WelcomePage';

describe('status bar texts', () => {
  it.each([
    [{ line: 3, col: 7, selections: 1, selectedChars: 0 }, 'Ln 3, Col 7'],
    [{ line: 3, col: 7, selections: 1, selectedChars: 12 }, 'Ln 3, Col 7 (12 selected)'],
    [{ line: 3, col: 7, selections: 3, selectedChars: 12 }, 'Ln 3, Col 7 (12 selected, 3 ranges)'],
    [{ line: 3, col: 7, selections: 3, selectedChars: 0 }, 'Ln 3, Col 7 (3 cursors)'],
    [{ line: 12345, col: 1, selections: 2, selectedChars: 0 }, 'Ln 12345, Col 1 (2 cursors)'],
  ])('%o reads %j', (cursor, text) => {
    expect(positionText(cursor)).toBe(text);
  });

  it('a large document counts its selected lines', () => {
    expect(bigPositionText({ line: 10, col: 1, selections: 1, selectedChars: 0 })).toBe('Ln 10, Col 1');
    expect(bigPositionText({ line: 10, col: 1, selections: 4, selectedChars: 0 })).toBe('Ln 10, Col 1 (4 lines selected)');
  });

  it.each([
    ['right-aligned with its anchor', { right: 900, top: 676 }, 1200, { left: 680, bottom: 28 }],
    ['moved left to end 8 px from the edge', { right: 1196, top: 676 }, 1200, { left: 972, bottom: 28 }],
    ['8 px from the left in a narrow window', { right: 200, top: 676 }, 230, { left: 8, bottom: 28 }],
  ])('popupPosition: %s', (_case, anchor, width, place) => {
    expect(popupPosition(anchor, 220, width, 8, 700)).toEqual(place);
  });
});

describe('title bar rules', () => {
  it('titles the window after the active document', () => {
    expect(windowTitle(undefined)).toBe('Ombrix');
    expect(windowTitle({ name: 'notes.txt', dirty: false })).toBe('notes.txt — Ombrix');
    expect(windowTitle({ name: 'notes.txt', dirty: true })).toBe('● notes.txt — Ombrix');
  });

  it('names what the brand button does', () => {
    expect([brandTitle(true, true), brandTitle(false, true), brandTitle(false, false)]).toEqual([
      'Collapse side panels',
      'Show pinned panels',
      'Ombrix',
    ]);
  });

  it.each([
    ['ArrowLeft', false, 0, 3, { kind: 'focus', index: 2 }],
    ['ArrowRight', false, 2, 3, { kind: 'focus', index: 0 }],
    ['Home', false, 2, 3, { kind: 'focus', index: 0 }],
    ['End', false, 0, 3, { kind: 'focus', index: 2 }],
    [' ', false, 1, 3, { kind: 'activate' }],
    ['Enter', false, 1, 3, { kind: 'activate' }],
    ['Delete', false, 1, 3, { kind: 'close' }],
    ['W', true, 1, 3, { kind: 'close' }],
    ['t', true, 1, 3, null],
    ['ContextMenu', false, 1, 3, { kind: 'menu' }],
    ['x', false, 1, 3, null],
    ['ArrowLeft', false, 0, 0, null],
  ] as const)('tabKeyAction(%j, ctrl %s, %d of %d)', (key, ctrl, index, count, action) => {
    expect(tabKeyAction(key, ctrl, index, count)).toEqual(action);
  });

});

describe('distinctPaths', () => {
  it('keeps Linux paths as written, drops exact repeats and stops at the maximum', () => {
    const paths = ['/a/x.txt', '/a//x.txt', '/A/x.txt', '/a/x.txt/', 'C:\\w\\y.txt', 'c:\\w\\y.txt', 'b', 'c'];
    expect(distinctPaths(paths, 5)).toEqual(['/a/x.txt', '/A/x.txt', 'C:\\w\\y.txt', 'c:\\w\\y.txt', 'b']);
    expect(distinctPaths([], 8)).toEqual([]);
  });
});

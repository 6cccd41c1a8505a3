// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { splitMatches } from './highlight';
import { findByPrefix, placeFlyout, wantedFlyoutHeight, type SelectOption } from './select';
import { SelectControl } from './SelectControl';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out.
Element.prototype.scrollIntoView = function scrollIntoView() {};

const fruit: SelectOption<string>[] = [
  { value: 'a', label: 'Apple' },
  { value: 'b', label: 'Banana', disabled: 'Out of season' },
  { value: 'c', label: 'Blueberry' },
  { value: 'd', label: 'Bbq' },
];

describe('placeFlyout', () => {
  const button = (top: number, bottom: number, left = 100, width = 90) => ({ left, top, bottom, width });
  it.each([
    ['below with room', button(100, 130), 200, { left: 100, top: 134, minWidth: 120, maxHeight: 200, up: false }],
    // At the bottom edge: more room above.
    ['above at the bottom edge', button(650, 680), 200, { left: 100, top: 446, minWidth: 120, maxHeight: 200, up: true }],
    // Little room either way: below keeps at least 60.
    ['at least 60 high', button(20, 670), 200, { left: 100, top: 674, minWidth: 120, maxHeight: 60, up: false }],
    ['inside the right edge, as wide as the button', button(100, 130, 950, 200), 100, { left: 794, top: 134, minWidth: 200, maxHeight: 100, up: false }],
  ])('%s', (_name, box, wanted, expected) => {
    expect(placeFlyout(box, wanted, 1000, 700)).toEqual(expected);
  });

  it('wants a row per option, a heading per group and 10 more, at most 320', () => {
    expect(wantedFlyoutHeight(fruit)).toBe(130);
    expect(wantedFlyoutHeight([{ value: 1, label: 'x', group: 'G' }, { value: 2, label: 'y', group: 'G' }])).toBe(94);
    expect(wantedFlyoutHeight(Array.from({ length: 20 }, (_, i) => ({ value: i, label: `${i}` })))).toBe(320);
  });
});

describe('findByPrefix', () => {
  it.each([
    ['b', 0, 1],
    ['b', 1, 2],
    ['b', 3, 1],
    ['bb', 1, 3],
    ['BL', 0, 2],
    ['x', 0, -1],
    ['', 0, -1],
  ])('"%s" from %s → %s', (typed, highlighted, expected) => {
    expect(findByPrefix(fruit, typed, highlighted)).toBe(expected);
  });
});

describe('splitMatches', () => {
  it.each([
    ['Show Line Numbers', 'line', ['Show ', 'Line', ' Numbers']],
    ['aaa', 'a', ['', 'a', '', 'a', '', 'a', '']],
    ['abab', 'aba', ['', 'aba', 'b']],
    ['Tab size', '   ', ['Tab size']],
    ['Tab size', 'zz', ['Tab size']],
  ])('%s / "%s"', (text, query, expected) => {
    expect(splitMatches(text, query)).toEqual(expected);
  });
});

describe('SelectControl', () => {
  let host: HTMLElement;
  let root: Root;
  beforeEach(() => {
    host = document.createElement('div');
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(async () => {
    await act(async () => root.unmount());
    host.remove();
  });

  const button = () => host.querySelector<HTMLButtonElement>('[role="combobox"]')!;
  const key = async (k: string) => act(async () => void button().dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

  it('shows its placeholder muted when no option has the value, and opens on the first option', async () => {
    await act(async () => root.render(<SelectControl value="z" options={fruit} onChange={() => {}} />));
    expect(button().textContent).toBe('Choose…');
    expect(host.querySelector('.select-placeholder')).not.toBeNull();
    await act(async () => button().click());
    const list = document.querySelector('[role="listbox"]')!;
    expect(list.querySelectorAll('[role="option"]')).toHaveLength(4);
    expect(button().getAttribute('aria-activedescendant')).toBe(list.querySelectorAll('[role="option"]')[0].id);
    await key('Escape');
    expect(document.querySelector('[role="listbox"]')).toBeNull();
  });

  it('chooses by type-ahead while closed, but never a disabled option, and by Enter while open', async () => {
    const onChange = vi.fn();
    await act(async () => root.render(<SelectControl value="a" options={fruit} onChange={onChange} />));
    await key('b');
    // Banana is disabled: highlighted, not chosen.
    expect(onChange).not.toHaveBeenCalled();
    await key('l');
    expect(onChange).toHaveBeenLastCalledWith('c');
    await key('ArrowDown');
    expect(document.querySelector('[role="listbox"]')).not.toBeNull();
    await key('End');
    await key('Enter');
    expect(onChange).toHaveBeenLastCalledWith('d');
    expect(document.querySelector('[role="listbox"]')).toBeNull();
  });
});

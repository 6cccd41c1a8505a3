import { afterEach, describe, expect, it } from 'vitest';
import { FocusRegistry } from './focusRegistry';

/** A panel with two focusable rows, and a field outside it. */
function page() {
  const panel = document.createElement('div');
  const rows = [0, 1].map(() => {
    const row = document.createElement('div');
    row.tabIndex = -1;
    panel.append(row);
    return row;
  });
  const field = document.createElement('input');
  document.body.append(panel, field);
  return { panel, rows, field };
}

const press = (target: Element, key: string) => target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
const pointer = (target: Element) => target.dispatchEvent(new Event('pointerdown', { bubbles: true }));

afterEach(() => {
  document.body.replaceChildren();
});

describe('keeping the focus in a panel while openings run', () => {
  type Step = (p: ReturnType<typeof page>) => void;
  const cases: Array<[string, Step, boolean]> = [
    ['nothing happens: every opening meanwhile keeps it', () => {}, true],
    ['the focus moves to another row of the panel', (p) => p.rows[1].focus(), true],
    ['a modifier key alone is pressed', (p) => press(p.rows[0], 'Shift'), true],
    ['a key is pressed (the panel renews the request for the keys it handles)', (p) => press(p.rows[0], 'a'), false],
    ['the pointer is pressed anywhere', (p) => pointer(p.rows[1]), false],
    ['the focus went outside and came back', (p) => (p.field.focus(), p.rows[0].focus()), false],
    ['the panel left the page', (p) => p.panel.remove(), false],
  ];
  it.each(cases)('%s', (_name, step, kept) => {
    const registry = new FocusRegistry(window);
    const p = page();
    p.rows[0].focus();
    registry.keepFocusOnNextOpen(p.panel);
    expect(registry.takeKeepFocus()).toBe(true);
    step(p);
    // Asking does not use it up: a second change an opening brings is kept from the editor too.
    expect([registry.takeKeepFocus(), registry.takeKeepFocus()]).toEqual([kept, kept]);
  });

  it('holds only while the focus is inside the holder, and ends when released', () => {
    const registry = new FocusRegistry(window);
    const p = page();
    p.field.focus();
    registry.keepFocusOnNextOpen(p.panel);
    expect(registry.takeKeepFocus()).toBe(false);
    p.rows[0].focus();
    registry.keepFocusOnNextOpen();
    expect(registry.takeKeepFocus()).toBe(true);
    registry.releaseKeepFocus();
    expect(registry.takeKeepFocus()).toBe(false);
  });

  it('tells whether the user pressed anything since a mark', () => {
    const registry = new FocusRegistry(window);
    const p = page();
    const mark = registry.pressMark();
    press(p.rows[0], 'Control');
    p.field.focus();
    expect(registry.untouchedSince(mark)).toBe(true);
    pointer(p.field);
    expect(registry.untouchedSince(mark)).toBe(false);
    const next = registry.pressMark();
    press(p.field, 'Enter');
    expect(registry.untouchedSince(next)).toBe(false);
  });
});

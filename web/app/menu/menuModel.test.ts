import { beforeAll, describe, expect, it } from 'vitest';

let m: typeof import('./menuModel');
let r: typeof import('../commands');
let store: typeof import('../../core/store');

beforeAll(async () => {
  store = await import('../../core/store');
  r = await import('../commands');
  m = await import('./menuModel');
  await import('../../documents');
});

const labels = (rows: ReturnType<typeof m.menuRows>) => rows.map((row) => (row.kind === 'separator' ? '-' : row.label));

describe('menu rows', () => {
  it('leaves out unregistered commands and the separators they would strand', () => {
    r.registerCommand({ id: 't.one', title: 'JSON: One', category: 'T', keys: 'ctrl+Plus', run: () => true });
    r.registerCommand({ id: 't.two', title: 'Two', category: 'T', enabled: () => false, run: () => true });
    const rows = m.menuRows([m.SEPARATOR, { cmd: 't.missing' }, { cmd: 't.one' }, m.SEPARATOR, { cmd: 't.gone' }, m.SEPARATOR, { cmd: 't.two' }, m.SEPARATOR]);
    expect(labels(rows)).toEqual(['One', '-', 'Two']);
    expect(rows[0]).toMatchObject({ kind: 'item', keys: 'Ctrl++', disabled: false });
    expect(rows[2]).toMatchObject({ disabled: true });
  });

  it('draws a submenu disabled when all its entries are, and not at all when it has none', () => {
    const rows = m.menuRows([
      { label: 'All off', submenu: () => [{ cmd: 't.two' }] },
      { label: 'Empty', submenu: () => [{ cmd: 't.missing' }] },
      { label: 'Some on', submenu: () => [{ cmd: 't.two' }, { cmd: 't.one' }] },
    ]);
    expect(rows.map((row) => [row.kind === 'separator' ? '-' : row.label, row.kind !== 'separator' && row.disabled])).toEqual([
      ['All off', true],
      ['Some on', false],
    ]);
  });

  it('lists each recent file once, with its folder, and says so when there are none', () => {
    store.appStore.getState().set({ recentFiles: [] });
    expect(labels(m.menuRows(m.recentFilesMenu()))).toEqual(['No recent files']);
    store.appStore.getState().set({ recentFiles: ['/w/a.txt', '/w/b.txt', '/w/a.txt', '/W/a.txt'] });
    const rows = m.menuRows(m.recentFilesMenu());
    // Linux names are case-sensitive: /W/a.txt is another file.
    expect(rows.slice(0, 3).map((row) => row.kind !== 'separator' && [row.label, row.sub])).toEqual([
      ['a.txt', '/w'],
      ['b.txt', '/w'],
      ['a.txt', '/W'],
    ]);
  });

  it('lists each macro as a submenu with its step count, its plays off while recording', () => {
    const s = store.appStore.getState();
    s.set({ macros: [] });
    expect(labels(m.menuRows(m.macrosMenu())).at(-1)).toBe('No macros yet — record one');
    s.set({
      macros: [
        { id: 'a', name: 'One step', steps: [{ type: 'input', text: 'x' }], createdAt: 1, unsaved: false },
        { id: 'b', name: 'Two steps', steps: [{ type: 'input', text: 'x' }, { type: 'input', text: 'y' }], createdAt: 1, unsaved: true },
      ],
      recording: true,
    });
    const rows = m.menuRows(m.macrosMenu()).flatMap((row) => (row.kind === 'submenu' ? [row] : []));
    expect(rows.map((row) => [row.label, row.sub])).toEqual([
      ['One step', '1 step'],
      ['Two steps', '2 steps'],
    ]);
    expect(rows[0].entries().map((row) => row.kind !== 'separator' && [row.label, row.kind === 'item' && row.sub, row.disabled])).toEqual([
      ['Play', 'recording', true],
      ['Play Until End of File', undefined, true],
      ['Edit', undefined, false],
    ]);
    s.set({ recording: false, macros: [] });
  });
});

describe('keyboard helpers', () => {
  const rows = () =>
    m.menuRows([{ label: 'a', run: () => 0 }, m.SEPARATOR, { label: 'b', run: () => 0, disabled: true }, { label: 'c', run: () => 0 }]);

  it('moves through enabled rows, wrapping, from no row to the first or the last', () => {
    expect(m.nextMenuItem(rows(), -1, 1)).toBe(0);
    expect(m.nextMenuItem(rows(), -1, -1)).toBe(3);
    expect(m.nextMenuItem(rows(), 0, 1)).toBe(3);
    expect(m.nextMenuItem(rows(), 3, 1)).toBe(0);
  });

  it.each([
    [{ key: 'f', code: 'KeyF', altKey: true }, 'f'],
    [{ key: 'ƒ', code: 'KeyF', altKey: true }, 'f'],
    [{ key: 'F', code: 'KeyF', altKey: true, shiftKey: true }, null],
    [{ key: 'f', code: 'KeyF', altKey: true, ctrlKey: true }, null],
    [{ key: 'f', code: 'KeyF' }, null],
  ])('altLetter(%o) is %j', (init, letter) => {
    expect(m.altLetter({ ctrlKey: false, shiftKey: false, metaKey: false, altKey: false, ...init })).toBe(letter);
  });

  it('places a submenu beside its parent, to the left near the right edge, and above the bottom', () => {
    const viewport = { width: 1000, height: 600 };
    expect(m.submenuPosition({ left: 100, right: 340, top: 50 }, { width: 240, height: 200 }, viewport)).toEqual({ left: 338, top: 46 });
    expect(m.submenuPosition({ left: 700, right: 940, top: 50 }, { width: 240, height: 200 }, viewport)).toEqual({ left: 462, top: 46 });
    expect(m.submenuPosition({ left: 100, right: 340, top: 500 }, { width: 240, height: 200 }, viewport)).toEqual({ left: 338, top: 392 });
    expect(m.submenuPosition({ left: 100, right: 340, top: 20 }, { width: 240, height: 900 }, viewport).top).toBe(8);
  });
});

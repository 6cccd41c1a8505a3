import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocKind, DocumentRecord } from './store';

// Each test gets the store module afresh: its counters and the previous-settings
// record are read when the module loads.
async function fresh() {
  vi.resetModules();
  return import('./store');
}

function doc(id: string, kind: DocKind = 'text'): DocumentRecord {
  return {
    id,
    kind,
    path: kind === 'text' ? `/w/${id}.txt` : null,
    name: id,
    dirty: false,
    encoding: 'UTF-8',
    bom: false,
    eol: 'LF',
    language: 'Plain Text',
    readonly: false,
    modifiedMs: 0,
  };
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('initial state and constants', () => {
  it('starts with every key at its initial value', async () => {
    const { appStore, DEFAULT_SETTINGS, DEFAULT_SEARCH_QUERY } = await fresh();
    const s = appStore.getState();
    expect(s.docs).toEqual([]);
    expect(s.activeId).toBeNull();
    expect(s.split).toBeNull();
    expect(s.settings).toBe(DEFAULT_SETTINGS);
    expect(s.prevSettings).toEqual({});
    expect([s.sidebarVisible, s.sidebarPanel, s.sidebarWidth]).toEqual([true, 'explorer', 300]);
    expect([s.bottomVisible, s.bottomTab, s.bottomHeight]).toEqual([false, 'console', 220]);
    expect(s.cursor).toEqual({ line: 1, col: 1, selections: 1, selectedChars: 0 });
    expect(s.search.query).toEqual(DEFAULT_SEARCH_QUERY);
    expect(s.search.collapsed).toBeInstanceOf(Set);
    expect(s.explorerExpanded).toBeInstanceOf(Set);
    expect(s.findBar).toMatchObject({ open: false, query: '', count: null });
    expect(s.fileListCache).toBeNull();
    expect(s.dialog).toBeNull();
    expect(s.settingsLoaded).toBe(false);
  });

  it('keeps the defaults that other modules share', async () => {
    const { DEFAULT_SETTINGS, PANEL_IDS, ENCODINGS, THEMES, THEME_COMMANDS, PREV_SETTINGS_KEY } = await fresh();
    expect(Object.keys(DEFAULT_SETTINGS)).toHaveLength(34);
    expect(Object.keys(DEFAULT_SETTINGS)[0]).toBe('theme');
    expect(Object.keys(DEFAULT_SETTINGS)[33]).toBe('terminalCustom');
    expect(PANEL_IDS).toEqual(['search', 'explorer', 'git', 'json', 'scripts', 'macros', 'api', 'settings']);
    expect(ENCODINGS[0]).toBe('UTF-8');
    expect(ENCODINGS).toHaveLength(10);
    expect(THEMES.map((t) => t.id)).toEqual(['system', 'light', 'grey', 'dark']);
    expect(THEME_COMMANDS.grey).toBe('view.themeGrey');
    expect(PREV_SETTINGS_KEY).toBe('ombrix.prevSettings');
    // Shared by reference, so an in-place edit must fail loudly.
    expect(() => (DEFAULT_SETTINGS.lspDisabled as string[]).push('x')).toThrow();
  });
});

describe('activation', () => {
  it('addDoc appends and activates, or only appends when told not to', async () => {
    const { appStore } = await fresh();
    const s = appStore.getState();
    s.addDoc(doc('a'));
    s.addDoc(doc('b'), false);
    const after = appStore.getState();
    expect(after.docs.map((d) => d.id)).toEqual(['a', 'b']);
    expect(after.activeId).toBe('a');
    expect(after.split).toBeNull();
  });

  it.each([
    // [case, split before, active before, id, kind of id, active after, split after]
    ['no split: only activeId', null, 'a', 'b', 'text', 'b', null],
    ['the other pane swaps roles', { otherId: 'b', focused: 0, ratio: 0.4 }, 'a', 'b', 'text', 'b', { otherId: 'a', focused: 1, ratio: 0.4 }],
    ['pane 1 focused, a terminal goes to pane 0', { otherId: 'a', focused: 1, ratio: 0.5 }, 'b', 't', 'terminal', 't', { otherId: 'b', focused: 0, ratio: 0.5 }],
    ['pane 1 focused, text stays in pane 1', { otherId: 'a', focused: 1, ratio: 0.5 }, 'b', 'c', 'text', 'c', { otherId: 'a', focused: 1, ratio: 0.5 }],
    ['pane 0 focused, anything shows there', { otherId: 'b', focused: 0, ratio: 0.5 }, 'a', 't', 'terminal', 't', { otherId: 'b', focused: 0, ratio: 0.5 }],
    ['already active changes only activeId', { otherId: 'b', focused: 1, ratio: 0.5 }, 'a', 'a', 'text', 'a', { otherId: 'b', focused: 1, ratio: 0.5 }],
  ] as const)('%s', async (_case, split, active, id, kind, activeAfter, splitAfter) => {
    const { appStore } = await fresh();
    appStore.getState().set({
      docs: [doc('a'), doc('b'), doc('c'), doc('t', kind === 'terminal' ? 'terminal' : 'text')],
      activeId: active,
      split: split ? { ...split } : null,
    });
    appStore.getState().setActive(id);
    expect(appStore.getState().activeId).toBe(activeAfter);
    expect(appStore.getState().split).toEqual(splitAfter);
  });

  it('focusPane moves the focus to the other pane, and does nothing for the focused one', async () => {
    const { appStore } = await fresh();
    const split = { otherId: 'b', focused: 0 as const, ratio: 0.3 };
    appStore.getState().set({ docs: [doc('a'), doc('b')], activeId: 'a', split });
    const calls = vi.fn();
    appStore.subscribe(calls);
    appStore.getState().focusPane(0);
    expect(calls).not.toHaveBeenCalled();
    appStore.getState().focusPane(1);
    expect(appStore.getState().activeId).toBe('b');
    expect(appStore.getState().split).toEqual({ otherId: 'a', focused: 1, ratio: 0.3 });
  });
});

describe('removeDoc', () => {
  it.each([
    ['the only tab', ['a'], 'a', null, 'a', [], null, null],
    ['active in the middle: the follower', ['a', 'b', 'c'], 'b', null, 'b', ['a', 'c'], 'c', null],
    ['active and last: the new last', ['a', 'b', 'c'], 'c', null, 'c', ['a', 'b'], 'b', null],
    ['not active: activeId stays', ['a', 'b', 'c'], 'a', null, 'c', ['a', 'b'], 'a', null],
    [
      'shown in the other pane: the split closes',
      ['a', 'b', 'c'], 'a', { otherId: 'b', focused: 0, ratio: 0.5 }, 'b', ['a', 'c'], 'a', null,
    ],
    [
      'active in pane 1: the next text tab at or after its place',
      ['a', 'b', 'T', 'c'], 'b', { otherId: 'a', focused: 1, ratio: 0.5 }, 'b', ['a', 'T', 'c'], 'c', { otherId: 'a', focused: 1, ratio: 0.5 },
    ],
    [
      'active in pane 1, no text after: the last text before',
      ['a', 'x', 'b', 'T'], 'b', { otherId: 'T', focused: 1, ratio: 0.5 }, 'b', ['a', 'x', 'T'], 'x', { otherId: 'T', focused: 1, ratio: 0.5 },
    ],
    [
      'active in pane 1, only non-text left: the split closes on the other pane',
      ['T', 'b', 'U'], 'b', { otherId: 'T', focused: 1, ratio: 0.5 }, 'b', ['T', 'U'], 'T', null,
    ],
    [
      'active in pane 0 of a split: the follower',
      ['a', 'b', 'c'], 'a', { otherId: 'c', focused: 0, ratio: 0.5 }, 'a', ['b', 'c'], 'b', { otherId: 'c', focused: 0, ratio: 0.5 },
    ],
  ] as const)('%s', async (_case, ids, active, split, remove, idsAfter, activeAfter, splitAfter) => {
    const { appStore } = await fresh();
    // Upper-case ids are terminals: the kinds that never show in pane 1.
    const docs = ids.map((id) => doc(id, id === id.toUpperCase() ? 'terminal' : 'text'));
    appStore.getState().set({ docs, activeId: active, split: split ? { ...split } : null });
    appStore.getState().removeDoc(remove);
    const s = appStore.getState();
    expect(s.docs.map((d) => d.id)).toEqual(idsAfter);
    expect(s.activeId).toBe(activeAfter);
    expect(s.split).toEqual(splitAfter);
  });

  it('drops the viewer place of the removed tab and ignores unknown ids', async () => {
    const { appStore } = await fresh();
    const place = { topLine: 10, cursorLine: 12, anchorLine: null };
    appStore.getState().set({ docs: [doc('a'), doc('b', 'big')], activeId: 'a', bigViewState: { b: place, a: place } });
    const before = appStore.getState();
    appStore.getState().removeDoc('nope');
    expect(appStore.getState()).toBe(before);
    appStore.getState().removeDoc('b');
    expect(appStore.getState().bigViewState).toEqual({ a: place });
    expect(before.bigViewState).toEqual({ b: place, a: place });
  });
});

describe('updates replace what they change', () => {
  it('updateDoc gives a new record and a new list, also for an unknown id', async () => {
    const { appStore } = await fresh();
    appStore.getState().set({ docs: [doc('a'), doc('b')] });
    const before = appStore.getState().docs;
    appStore.getState().updateDoc('a', { dirty: true });
    const after = appStore.getState().docs;
    expect(after).not.toBe(before);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0].dirty).toBe(true);
    expect(before[0].dirty).toBe(false);
    expect(after[1]).toBe(before[1]);
    appStore.getState().updateDoc('zzz', { dirty: true });
    expect(appStore.getState().docs).not.toBe(after);
  });

  it('setSearch and setFindBar merge into new records', async () => {
    const { appStore } = await fresh();
    const search = appStore.getState().search;
    appStore.getState().setSearch({ running: true });
    expect(appStore.getState().search).not.toBe(search);
    expect(appStore.getState().search).toMatchObject({ running: true, scope: 'doc' });
    const bar = appStore.getState().findBar;
    appStore.getState().setFindBar({ query: 'x' });
    expect(appStore.getState().findBar).toEqual({ ...bar, query: 'x' });
  });

  it('a subscriber may act during a notification; every subscriber sees every state', async () => {
    const { appStore } = await fresh();
    const seen: string[] = [];
    appStore.subscribe((s, prev) => {
      if (s.activeId === 'a' && prev.activeId !== 'a') appStore.getState().updateDoc('a', { preview: false });
    });
    appStore.subscribe((s) => seen.push(`${s.activeId}:${String(s.docs[0]?.preview)}`));
    appStore.getState().set({ docs: [{ ...doc('a'), preview: true }] });
    appStore.getState().setActive('a');
    expect(appStore.getState().docs[0].preview).toBe(false);
    expect(seen).toContain('a:false');
  });
});

describe('toasts and console', () => {
  it('keeps the newest five toasts', async () => {
    const { appStore } = await fresh();
    for (let i = 1; i <= 6; i++) appStore.getState().toast(`m${i}`, 'info', 0);
    expect(appStore.getState().toasts.map((t) => t.message)).toEqual(['m2', 'm3', 'm4', 'm5', 'm6']);
    expect(appStore.getState().toasts.map((t) => t.id)).toEqual([2, 3, 4, 5, 6]);
  });

  it('dismisses after 3.5 s, errors after 8 s, keeps a zero timeout', async () => {
    vi.useFakeTimers();
    const { appStore } = await fresh();
    const t = appStore.getState();
    t.toast('info');
    t.toast('bad', 'error');
    t.toast('sticky', 'info', 0);
    t.toast('custom', 'success', 1000);
    const messages = () => appStore.getState().toasts.map((x) => x.message);
    vi.advanceTimersByTime(999);
    expect(messages()).toEqual(['info', 'bad', 'sticky', 'custom']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(['info', 'bad', 'sticky']);
    vi.advanceTimersByTime(2500);
    expect(messages()).toEqual(['bad', 'sticky']);
    vi.advanceTimersByTime(4500);
    expect(messages()).toEqual(['sticky']);
    vi.advanceTimersByTime(60000);
    expect(messages()).toEqual(['sticky']);
  });

  it('a timer that fires after a manual dismiss changes nothing', async () => {
    vi.useFakeTimers();
    const { appStore } = await fresh();
    appStore.getState().toast('a');
    const id = appStore.getState().toasts[0].id;
    appStore.getState().dismissToast(id);
    const before = appStore.getState();
    const listener = vi.fn();
    appStore.subscribe(listener);
    vi.advanceTimersByTime(4000);
    expect(appStore.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it('the 2,001st log line drops the first', async () => {
    const { appStore } = await fresh();
    for (let i = 1; i <= 2001; i++) appStore.getState().log(`line ${i}`);
    const lines = appStore.getState().consoleLines;
    expect(lines).toHaveLength(2000);
    expect(lines[0]).toMatchObject({ id: 2, text: 'line 2', kind: 'log' });
    expect(lines[1999]).toMatchObject({ id: 2001, text: 'line 2001' });
    appStore.getState().log('x', 'error');
    expect(appStore.getState().consoleLines.at(-1)?.kind).toBe('error');
    appStore.getState().clearConsole();
    expect(appStore.getState().consoleLines).toEqual([]);
  });
});

describe('settings and the previous-settings record', () => {
  it('records the old value of each changed key and writes the record', async () => {
    const { appStore, PREV_SETTINGS_KEY } = await fresh();
    appStore.getState().updateSettings({ fontSize: 16, theme: 'dark' });
    appStore.getState().updateSettings({ fontSize: 18 });
    const s = appStore.getState();
    expect(s.settings.fontSize).toBe(18);
    expect(s.prevSettings).toEqual({ fontSize: 16, theme: 'system' });
    expect(JSON.parse(localStorage.getItem(PREV_SETTINGS_KEY)!)).toEqual({ fontSize: 16, theme: 'system' });
  });

  it('an equal value leaves the record as it was but still writes it', async () => {
    const { appStore, PREV_SETTINGS_KEY } = await fresh();
    appStore.getState().updateSettings({ tabSize: 2 });
    localStorage.removeItem(PREV_SETTINGS_KEY);
    appStore.getState().updateSettings({ tabSize: 2 });
    expect(appStore.getState().prevSettings).toEqual({ tabSize: 4 });
    expect(localStorage.getItem(PREV_SETTINGS_KEY)).toBe('{"tabSize":4}');
  });

  it('a new list with equal content counts as a change', async () => {
    const { appStore } = await fresh();
    const old = appStore.getState().settings.lspDisabled;
    appStore.getState().updateSettings({ lspDisabled: [] });
    expect(appStore.getState().prevSettings.lspDisabled).toBe(old);
  });

  it('a failing storage write is ignored', async () => {
    const { appStore } = await fresh();
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    try {
      expect(() => appStore.getState().updateSettings({ wordWrap: true })).not.toThrow();
      expect(appStore.getState().settings.wordWrap).toBe(true);
    } finally {
      spy.mockRestore();
    }
  });

  it.each([
    ['nothing stored', null, {}],
    ['a stored record', '{"fontSize":12,"mica":false}', { fontSize: 12, mica: false }],
    ['"dim" reads as grey', '{"theme":"dim"}', { theme: 'grey' }],
    ['an unknown theme reads as system', '{"theme":"sepia"}', { theme: 'system' }],
    ['unparseable text', '{oops', {}],
    ['not a record', '[1,2]', {}],
  ])('loads %s', async (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem('ombrix.prevSettings', stored);
    const { appStore, loadPrevSettings } = await fresh();
    expect(appStore.getState().prevSettings).toEqual(expected);
    expect(loadPrevSettings()).toEqual(expected);
  });
});

describe('helpers', () => {
  it('normalizeTheme', async () => {
    const { normalizeTheme } = await fresh();
    expect(normalizeTheme('dim', 'system')).toBe('grey');
    expect(normalizeTheme('dark', 'system')).toBe('dark');
    expect(normalizeTheme('sepia', 'light')).toBe('light');
    expect(normalizeTheme(3, 'system')).toBe('system');
  });

  it('newDocId differs within one millisecond by its counter', async () => {
    const { newDocId } = await fresh();
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
    const a = newDocId();
    const b = newDocId();
    const stamp = (1_700_000_000_000).toString(36);
    expect(a).toBe(`doc-${stamp}-1`);
    expect(b).toBe(`doc-${stamp}-2`);
  });

  it('rootFolders, docInPane and activeDoc', async () => {
    const { rootFolders, docInPane, activeDoc } = await fresh();
    expect(rootFolders({ folder: null, extraFolders: ['/x'] })).toEqual([]);
    expect(rootFolders({ folder: '/a', extraFolders: ['/b'] })).toEqual(['/a', '/b']);
    const split = { otherId: 'o', focused: 1 as const, ratio: 0.5 };
    expect([docInPane({ activeId: 'a', split }, 0), docInPane({ activeId: 'a', split }, 1)]).toEqual(['o', 'a']);
    expect([docInPane({ activeId: 'a', split: null }, 0), docInPane({ activeId: 'a', split: null }, 1)]).toEqual(['a', null]);
    expect(activeDoc({ docs: [doc('a'), doc('b')], activeId: 'b' })?.id).toBe('b');
    expect(activeDoc({ docs: [doc('a')], activeId: null })).toBeUndefined();
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshStore } from '../core/testStore';

// Each test gets the store and the slice afresh: the previous-settings record is
// read when the slice is added.
const fresh = () => freshStore(() => import('./state'));

beforeEach(() => {
  localStorage.clear();
});

describe('initial state and constants', () => {
  it('starts from the defaults themselves, not loaded yet', async () => {
    const { appStore, DEFAULT_SETTINGS } = await fresh();
    const s = appStore.getState();
    expect(s.settings).toBe(DEFAULT_SETTINGS);
    expect(s.prevSettings).toEqual({});
    expect(s.settingsLoaded).toBe(false);
  });

  it('keeps the defaults that other modules share', async () => {
    const { DEFAULT_SETTINGS, THEMES, THEME_COMMANDS, PREV_SETTINGS_KEY } = await fresh();
    expect(Object.keys(DEFAULT_SETTINGS)).toHaveLength(34);
    expect(Object.keys(DEFAULT_SETTINGS)[0]).toBe('theme');
    expect(Object.keys(DEFAULT_SETTINGS)[33]).toBe('terminalCustom');
    expect(THEMES.map((t) => t.id)).toEqual(['system', 'light', 'grey', 'dark']);
    expect(THEME_COMMANDS.grey).toBe('view.themeGrey');
    expect(PREV_SETTINGS_KEY).toBe('ombrix.prevSettings');
    // Shared by reference, so an in-place edit must fail loudly.
    expect(() => (DEFAULT_SETTINGS.lspDisabled as string[]).push('x')).toThrow();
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
});

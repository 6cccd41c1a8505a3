import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';
import { wheelZoomSteps, type WheelTravel } from './theme';

// The native window's theme call is the shell's; the page's attributes are what
// is checked here, the call only for the value it is given.
const native = vi.hoisted(() => vi.fn<(theme: unknown) => Promise<unknown>>());
vi.mock('../core/shell', () => ({ appWindow: { setTheme: native } }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('wheelZoomSteps', () => {
  const start: WheelTravel = { travel: 0, at: 0 };
  const T = 1_000_000;

  it.each([
    ['-100 px: one step in, nothing left', start, -100, 0, T, 1, { travel: 0, at: T }],
    ['-120 px: one step, -20 left', start, -120, 0, T, 1, { travel: -20, at: T }],
    ['a second -120 px within 300 ms', { travel: -20, at: T }, -120, 0, T + 300, 1, { travel: -40, at: T + 300 }],
    ['after more than 300 ms the remainder is dropped', { travel: -90, at: T }, -20, 0, T + 301, 0, { travel: -20, at: T + 301 }],
    ['three lines: one step out', start, 3, 1, T, -1, { travel: 0, at: T }],
    ['one line: no step, 33 units', start, 1, 1, T, 0, { travel: 33, at: T }],
    ['-1 line rounds to -33', start, -1, 1, T, 0, { travel: -33, at: T }],
    ['one page: one step out', start, 1, 2, T, -1, { travel: 0, at: T }],
    ['-1,000 px: three steps, the excess dropped', start, -1000, 0, T, 3, { travel: 0, at: T }],
    ['-50 then +30: a change of direction starts again', { travel: -50, at: T }, 30, 0, T + 10, 0, { travel: 30, at: T + 10 }],
    ['a travel of 0 counts as another direction', { travel: 0, at: T }, -60, 0, T + 10, 0, { travel: -60, at: T + 10 }],
    ['same direction within the window adds up', { travel: 60, at: T }, 60, 0, T + 10, -1, { travel: 20, at: T + 10 }],
  ] as const)('%s', (_case, state, deltaY, mode, now, steps, next) => {
    const out = wheelZoomSteps(state, deltaY, mode, now);
    expect(out.steps).toBe(steps);
    expect(Object.is(out.steps, -0)).toBe(false);
    expect(out.state).toEqual(next);
  });

  it('a deltaY of 0 changes nothing, not even the time', () => {
    const state = { travel: -40, at: 123 };
    const out = wheelZoomSteps(state, 0, 0, 999_999);
    expect(out).toEqual({ steps: 0, state });
    expect(out.state).toBe(state);
  });
});

// jsdom has no media queries; this stands in for the system's colour-scheme query.
class FakeQuery {
  matches = false;
  listeners = new Set<() => void>();
  addEventListener(_t: string, l: () => void) {
    this.listeners.add(l);
  }
  removeEventListener(_t: string, l: () => void) {
    this.listeners.delete(l);
  }
  flip(dark: boolean) {
    this.matches = dark;
    for (const l of [...this.listeners]) l();
  }
}

describe('applyTheme', () => {
  let query: FakeQuery;
  let root: Root;
  let host: HTMLDivElement;
  let store: typeof import('../core/store');

  beforeEach(async () => {
    await freshModules();
    query = new FakeQuery();
    window.matchMedia = ((q: string) => {
      expect(q).toBe('(prefers-color-scheme: dark)');
      return query;
    }) as unknown as typeof window.matchMedia;
    const theme = await import('./theme');
    store = await import('../core/store');
    native.mockReset();
    native.mockResolvedValue(null);
    function Probe() {
      theme.applyTheme();
      return null;
    }
    host = document.createElement('div');
    root = createRoot(host);
    await act(async () => root.render(<Probe />));
  });

  afterEach(async () => {
    await act(async () => root.unmount());
    for (const a of ['data-theme', 'data-tone', 'data-mica']) document.documentElement.removeAttribute(a);
  });

  const attrs = () => {
    const el = document.documentElement;
    return [el.getAttribute('data-theme'), el.getAttribute('data-tone'), el.getAttribute('data-mica')];
  };
  const setTheme = (theme: 'system' | 'light' | 'grey' | 'dark') =>
    act(async () => store.appStore.getState().updateSettings({ theme }));

  it('starts from the defaults: system (light here) with the backdrop on; the window follows the system', () => {
    expect(attrs()).toEqual(['light', null, 'on']);
    expect(native).toHaveBeenLastCalledWith(null);
  });

  it('system follows the colour scheme while it runs', async () => {
    await act(async () => query.flip(true));
    expect(attrs()).toEqual(['dark', null, 'on']);
    await act(async () => query.flip(false));
    expect(attrs()).toEqual(['light', null, 'on']);
    expect(native).toHaveBeenLastCalledWith(null);
  });

  it.each([
    ['grey', ['dark', 'grey', 'on'], 'dark'],
    ['dark', ['dark', null, 'on'], 'dark'],
    ['light', ['light', null, 'on'], 'light'],
  ] as const)('%s', async (theme, expected, windowTheme) => {
    await setTheme(theme);
    expect(attrs()).toEqual(expected);
    expect(native).toHaveBeenLastCalledWith(windowTheme);
  });

  it('a fixed theme ignores later changes of the system scheme', async () => {
    await setTheme('light');
    await act(async () => query.flip(true));
    expect(attrs()[0]).toBe('light');
    expect(query.listeners.size).toBe(1);
  });

  it('the backdrop attribute follows the mica setting', async () => {
    await act(async () => store.appStore.getState().updateSettings({ mica: false }));
    expect(attrs()[2]).toBe('off');
  });

  it('a failing window theme call leaves the page theme standing', async () => {
    native.mockImplementation(() => Promise.reject(new Error('no window')));
    await setTheme('dark');
    native.mockImplementation(() => {
      throw new Error('no window');
    });
    await setTheme('grey');
    expect(attrs()).toEqual(['dark', 'grey', 'on']);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';

// Each test gets the store afresh: its counters are module state.
async function fresh() {
  vi.resetModules();
  return import('./store');
}

afterEach(() => {
  vi.useRealTimers();
});

describe('core slices', () => {
  it('starts with no dialog, no toasts and no console lines', async () => {
    const { appStore } = await fresh();
    const s = appStore.getState();
    expect([s.dialog, s.toasts, s.consoleLines]).toEqual([null, [], []]);
  });
});

describe('addSlice', () => {
  it('adds a slice whose actions update the store', async () => {
    const { appStore, addSlice } = await fresh();
    addSlice('probe', (set, get) => ({
      probeCount: 1,
      probeBump: () => set({ probeCount: (get() as unknown as { probeCount: number }).probeCount + 1 } as never),
    }));
    const s = appStore.getState() as unknown as { probeCount: number; probeBump: () => void };
    s.probeBump();
    expect((appStore.getState() as unknown as { probeCount: number }).probeCount).toBe(2);
    expect(appStore.getState().toasts).toEqual([]);
  });

  it('refuses a key that another slice owns, core keys included, and changes nothing', async () => {
    const { appStore, addSlice } = await fresh();
    addSlice('one', () => ({ shared: 1 }));
    const before = appStore.getState();
    expect(() => addSlice('two', () => ({ other: 2, shared: 3 }))).toThrow('store key "shared" of two is already one\'s');
    expect(() => addSlice('two', () => ({ toasts: [] }))).toThrow(/already core's/);
    expect(appStore.getState()).toBe(before);
  });

  it('lets a feature add its slice again, with its keys set afresh', async () => {
    const { appStore, addSlice } = await fresh();
    addSlice('one', () => ({ shared: 1 }));
    addSlice('one', () => ({ shared: 5 }));
    expect((appStore.getState() as unknown as { shared: number }).shared).toBe(5);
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


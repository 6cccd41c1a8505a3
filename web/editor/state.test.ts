import { describe, expect, it } from 'vitest';
import { freshModules } from '../testing/slices';

async function freshStore() {
  await freshModules();
  return (await import('../core/store')).appStore;
}

describe('editor slice', () => {
  it('starts with a closed find bar, the cursor at 1:1 and both modes off', async () => {
    const s = (await freshStore()).getState();
    expect(s.cursor).toEqual({ line: 1, col: 1, selections: 1, selectedChars: 0 });
    expect(s.findBar).toMatchObject({ open: false, query: '', count: null });
    expect([s.columnMode, s.tabMovesFocus]).toEqual([false, false]);
    expect(s.searchHistory).toEqual({ find: [], replace: [] });
  });

  it('setFindBar merges into a new record', async () => {
    const appStore = await freshStore();
    const bar = appStore.getState().findBar;
    appStore.getState().setFindBar({ query: 'x' });
    expect(appStore.getState().findBar).not.toBe(bar);
    expect(appStore.getState().findBar).toEqual({ ...bar, query: 'x' });
  });
});

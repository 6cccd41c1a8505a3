import { describe, expect, it } from 'vitest';
import { freshStore } from '../core/testStore';

const fresh = () => freshStore(() => import('./state'));

describe('search state', () => {
  it('starts from the default query with no results and no undo record', async () => {
    const { appStore, DEFAULT_SEARCH_QUERY } = await fresh();
    const s = appStore.getState();
    expect(s.search.query).toEqual(DEFAULT_SEARCH_QUERY);
    expect(s.search.query).not.toBe(DEFAULT_SEARCH_QUERY);
    expect(s.search.collapsed).toBeInstanceOf(Set);
    expect(s.replaceUndo).toBeNull();
    expect(() => (DEFAULT_SEARCH_QUERY.include as string[]).push('x')).toThrow();
  });

  it('setSearch merges into a new record', async () => {
    const { appStore } = await fresh();
    const search = appStore.getState().search;
    appStore.getState().setSearch({ running: true });
    expect(appStore.getState().search).not.toBe(search);
    expect(appStore.getState().search).toMatchObject({ running: true, scope: 'doc' });
  });
});

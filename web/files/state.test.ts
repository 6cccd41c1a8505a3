import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DocKind, DocumentRecord } from './state';
import { freshStore } from '../core/testStore';

// Each test gets the store and the slice afresh: the counters are module state.
const fresh = () => freshStore(() => import('./state'));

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

afterEach(() => {
  vi.useRealTimers();
});

describe('initial state', () => {
  it('starts with no tabs, no split and no folder', async () => {
    const { appStore, ENCODINGS } = await fresh();
    const s = appStore.getState();
    expect([s.docs, s.activeId, s.split, s.folder, s.extraFolders]).toEqual([[], null, null, null, []]);
    expect([s.recentFiles, s.recentFolders, s.bigViewState]).toEqual([[], [], {}]);
    expect(ENCODINGS[0]).toBe('UTF-8');
    expect(ENCODINGS).toHaveLength(10);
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

describe('helpers', () => {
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

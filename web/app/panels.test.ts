import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';

let p: typeof import('./panels');
let store: typeof import('../core/store');
let bus: typeof import('../core/bus');

beforeEach(async () => {
  await freshModules();
  p = await import('./panels');
  store = await import('../core/store');
  // Search hands in its panel with its docking rule, as the frame's start does.
  (await import('../search')).registerSearch();
  bus = await import('../core/bus');
});

const s = () => store.appStore.getState();
const set = (patch: Parameters<ReturnType<typeof s>['set']>[0]) => s().set(patch);
const view = () => {
  const st = s();
  return {
    floating: p.floatingPanel(st),
    shown: (['search', 'explorer', 'git', 'json', 'settings'] as const).filter((id) => p.isPanelShown(st, id)),
    pinned: st.pinnedPanels,
    any: p.anyPanelShown(st),
  };
};

describe('panel model', () => {
  it('the rail button toggles a floating panel, and another one replaces it', () => {
    set({ sidebarVisible: false });
    p.togglePanel('git');
    expect(view()).toMatchObject({ floating: 'git', shown: ['git'] });
    p.togglePanel('json');
    expect(view()).toMatchObject({ floating: 'json', shown: ['json'] });
    p.togglePanel('json');
    expect(view()).toMatchObject({ floating: null, shown: [], any: false });
  });

  it('a shown pinned panel stays on its rail button and takes the focus', () => {
    const frame = document.createElement('aside');
    frame.className = 'sidebar';
    frame.dataset.panel = 'git';
    frame.innerHTML = '<button class="icon-btn sidebar-pin">pin</button><input id="filter">';
    document.body.appendChild(frame);
    p.setPinned('git', true);
    p.togglePanel('git');
    expect(view().shown).toContain('git');
    expect(document.activeElement?.id).toBe('filter');
    frame.remove();
  });

  it('a pinned panel while collapsed comes back with every docked panel and becomes current', () => {
    p.setPinned('git', true);
    p.setPinned('json', true);
    p.collapsePanels();
    expect(view()).toMatchObject({ shown: [], pinned: ['git', 'json'], any: false });
    p.togglePanel('json');
    expect(view().shown).toEqual(['git', 'json']);
    expect(s().sidebarPanel).toBe('json');
  });

  it('Search with results docks by itself; its close button only ends the docking', () => {
    s().setSearch({ files: [{ path: '/a.txt', matches: [] }] });
    const focus = vi.fn();
    bus.bus.on('search.focus', focus);
    p.showPanel('search');
    expect(focus).toHaveBeenCalledTimes(1);
    expect(p.isAutoDocked(s(), 'search')).toBe(true);
    expect(view().floating).toBeNull();
    p.closePanel('search');
    expect(s().searchDocked).toBe(false);
    expect(s().search.files).toHaveLength(1);
    expect(view().shown).toEqual([]);
  });

  it('unpinning leaves a panel floating; closing a pinned panel unpins and hides it', () => {
    p.setPinned('explorer', true);
    p.setPinned('explorer', true);
    p.setPinned('git', true);
    expect(s().pinnedPanels).toEqual(['explorer', 'git']);
    p.setPinned('explorer', false);
    expect(view()).toMatchObject({ floating: 'explorer', pinned: ['git'] });
    p.closePanel('git');
    expect(view()).toMatchObject({ pinned: [], shown: ['explorer'] });
  });

  it('toggling all panels collapses, brings back only the docked ones, or floats the last one', () => {
    set({ sidebarVisible: false, sidebarPanel: 'json' });
    p.toggleAllPanels();
    expect(view()).toMatchObject({ floating: 'json' });
    p.toggleAllPanels();
    expect(view().any).toBe(false);
    p.setPinned('git', true);
    p.showPanel('explorer');
    p.toggleAllPanels();
    expect(view().any).toBe(false);
    p.toggleAllPanels();
    expect(view()).toMatchObject({ floating: null, shown: ['git'] });
  });

  it.each([
    ['search', {}, 300, 300],
    ['search', { search: 250 }, 300, 280],
    ['explorer', { explorer: 150 }, 300, 200],
    ['explorer', {}, 420, 420],
  ] as const)('panelWidth(%s, %o, sidebar %d) is %d', (id, widths, sidebarWidth, width) => {
    set({ panelWidths: widths, sidebarWidth });
    expect(p.panelWidth(s(), id)).toBe(width);
  });

  it('a damaged width from a session counts as none', () => {
    set({ panelWidths: { git: 'wide' as unknown as number }, sidebarWidth: null as unknown as number });
    expect(p.panelWidth(s(), 'git')).toBe(300);
  });

  it.each([
    [undefined, 700, 220],
    [Number.NaN, 700, 220],
    ['300', 700, 220],
    [1000, 700, 500],
    [50, 700, 80],
    [300, 250, 80],
    [333.6, 900, 334],
  ])('clampBottomHeight(%j, %d) is %d', (height, windowHeight, clamped) => {
    expect(p.clampBottomHeight(height, windowHeight)).toBe(clamped);
  });

  it('limits drags, the split and the Settings width', () => {
    expect(p.dragPanelWidth('explorer', 100, 1280)).toBe(200);
    expect(p.dragPanelWidth('explorer', 1000, 1280)).toBe(768);
    expect(p.dragPanelWidth('search', 500, 300)).toBe(280);
    expect([p.clampSplitRatio(0), p.clampSplitRatio(1), p.clampSplitRatio(0.4)]).toEqual([0.15, 0.85, 0.4]);
    expect(p.settingsPanelWidth(1280)).toBe(448);
    expect(p.settingsPanelWidth(400)).toBe(200);
  });

  it('decides which presses close the floating panel', () => {
    document.body.innerHTML = `
      <div class="editor-area"><div id="text"></div><button id="btn">b</button></div>
      <footer class="statusbar"><button id="status"><span id="inner">x</span></button></footer>
      <nav class="sidebar-rail"><button id="rail">r</button></nav>
      <aside class="sidebar floating"><input id="floating-field"></aside>
      <aside class="sidebar docked"><div id="docked"></div></aside>`;
    const at = (id: string) => p.floatCloseOn(document.getElementById(id));
    expect([at('text'), at('btn'), at('inner'), at('rail'), at('floating-field'), at('docked')]).toEqual([
      'now',
      'after-click',
      'after-click',
      null,
      null,
      'now',
    ]);
    expect(p.floatCloseOn(null)).toBeNull();
    document.body.innerHTML = '';
  });
});

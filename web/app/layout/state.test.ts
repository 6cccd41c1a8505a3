import { describe, expect, it } from 'vitest';
import { freshModules } from '../../testing/slices';

describe('layout state', () => {
  it('starts with the explorer shown, the bottom panel hidden and no palette', async () => {
    await freshModules();
    const { PANEL_IDS } = await import('./state');
    const { appStore } = await import('../../core/store');
    const s = appStore.getState();
    expect(PANEL_IDS).toEqual(['search', 'explorer', 'git', 'json', 'scripts', 'macros', 'api', 'settings']);
    expect([s.sidebarVisible, s.sidebarPanel, s.sidebarWidth]).toEqual([true, 'explorer', 300]);
    expect([s.bottomVisible, s.bottomTab, s.bottomHeight]).toEqual([false, 'console', 220]);
    expect([s.pinnedPanels, s.pinnedHidden, s.searchDocked, s.panelWidths, s.terminalPinned, s.palette]).toEqual([
      [], false, false, {}, false, null,
    ]);
  });
});

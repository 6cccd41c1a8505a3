import { expect, it, vi } from 'vitest';

it('starts with no folder expanded and no file list', async () => {
  vi.resetModules();
  await import('./state');
  const { appStore } = await import('../core/store');
  expect(appStore.getState().explorerExpanded).toBeInstanceOf(Set);
  expect(appStore.getState().explorerExpanded.size).toBe(0);
  expect(appStore.getState().fileListCache).toBeNull();
});

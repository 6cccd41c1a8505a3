import { expect, it } from 'vitest';
import { freshModules } from '../testing/slices';

it('starts with no folder expanded and no file list', async () => {
  await freshModules();
  await import('./state');
  const { appStore } = await import('../core/store');
  expect(appStore.getState().explorerExpanded).toBeInstanceOf(Set);
  expect(appStore.getState().explorerExpanded.size).toBe(0);
  expect(appStore.getState().fileListCache).toBeNull();
});

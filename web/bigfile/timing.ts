// The timing line of a large document's operations (find, filter, save): the
// tab keeps the last one, and the viewer's banner shows it.

import { appStore } from '../core/store';

/** Runs a large-file operation and keeps its wall time on the tab. */
/** Runs a large document's operation and keeps its duration on the tab, labelled from its result. */
export async function timeBigOperation<T>(
  tabId: string,
  bytes: number,
  label: (result: T) => string,
  operation: () => Promise<T>,
): Promise<T> {
  const start = performance.now();
  const result = await operation();
  const ms = performance.now() - start;
  appStore.getState().updateDoc(tabId, { bigTiming: { label: label(result), ms, bytes } });
  return result;
}

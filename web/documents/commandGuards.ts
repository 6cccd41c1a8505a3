// The tests commands use to decide where they apply, read from the tabs: which
// kind of tab is active, and which tab a command given a `docId` acts on.

import { appStore } from '../core/store';
import { activeDoc, type DocumentRecord } from '../files';

const active = () => activeDoc(appStore.getState());

export const hasActiveDoc = (): boolean => active() !== undefined;
export const isTextTab = (): boolean => active()?.kind === 'text';
export const isBigTab = (): boolean => active()?.kind === 'big';
export const isTextOrBigTab = (): boolean => isTextTab() || isBigTab();
export const isJsonTab = (): boolean => {
  const doc = active();
  return doc?.kind === 'text' && doc.language === 'JSON';
};

/** The tab named by the argument's text `docId` (menus of a tab pass it), else the active tab. */
export function targetDoc(arg?: unknown): DocumentRecord | undefined {
  const s = appStore.getState();
  if (arg !== null && typeof arg === 'object' && !Array.isArray(arg)) {
    const docId = (arg as { docId?: unknown }).docId;
    if (typeof docId === 'string') return s.docs.find((d) => d.id === docId);
  }
  return activeDoc(s);
}

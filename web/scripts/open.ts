// Opening a script in a tab and the Script API Reference tab.

import { appStore } from '../core/store';
import { newDocument, openPath } from '../documents';
import { editor } from '../editor';
import { referenceText, REFERENCE_NAME } from './reference';

const s = () => appStore.getState();

/** Opens the Script API Reference tab, or shows the one already open. */
export async function openScriptReference(): Promise<void> {
  const open = s().docs.find((d) => d.kind === 'text' && d.path === null && d.name === REFERENCE_NAME);
  if (open) {
    s().setActive(open.id);
    return;
  }
  const doc = await newDocument(referenceText(), REFERENCE_NAME);
  s().updateDoc(doc.id, { dirty: false });
}

/** Opens a script in a tab (a preview tab is kept) and focuses the editor. */
export async function editScript(path: string): Promise<void> {
  await openPath(path, { preview: false });
  const tab = s().docs.find((d) => d.path === path);
  if (tab?.preview) s().updateDoc(tab.id, { preview: false });
  editor.focus();
}


// What the documents module keeps about its tabs beside their records in the
// store: the text each tab last had on disk (its baseline), which tabs are
// being saved, which lost their file, and when each was last activated.

import type { Text } from '@codemirror/state';
import { appStore } from '../core/store';
import { editor } from '../editor';
import type { DocumentRecord } from '../files';

/** A tab's last state read from or written to disk. */
export interface Baseline {
  doc: Text;
  eol: string;
  encoding: string;
  bom: boolean;
}

/** Longer texts are never compared with their baseline: the comparison would cost too much per keystroke. */
export const BASELINE_COMPARE_MAX = 4_194_304;

/** The documents' own records of their tabs. */
export const tabRecords = {
  baselines: new Map<string, Baseline>(),
  /** Tabs being saved now; the external-change check leaves them alone. */
  saving: new Set<string>(),
  /** Tabs whose file the external-change check found missing. */
  missing: new Set<string>(),
  /** Tab id to activation number; never activated counts as 0. */
  activated: new Map<string, number>(),
  activations: 0,
};

export function tabById(id: string | null | undefined): DocumentRecord | undefined {
  if (!id) return undefined;
  return appStore.getState().docs.find((d) => d.id === id);
}

/** The tab's baseline from the given text, or from the editor's text now. */
export function setBaseline(id: string, doc?: Text | null): void {
  const tab = tabById(id);
  const text = doc ?? editor.docOf(id);
  if (!tab || !text) return;
  tabRecords.baselines.set(id, { doc: text, eol: tab.eol, encoding: tab.encoding, bom: tab.bom });
}

/** The tab holds nothing that is not on disk (as far as its baseline knows). */
export function isAtBaseline(tab: DocumentRecord): boolean {
  if (tab.kind === 'big') return tab.bigInfo ? !tab.bigInfo.dirty : true;
  if (tab.kind !== 'text') return false;
  const base = tabRecords.baselines.get(tab.id);
  const doc = editor.docOf(tab.id);
  if (!base || !doc) return false;
  return base.eol === tab.eol && base.encoding === tab.encoding && base.bom === tab.bom && base.doc.eq(doc);
}

/** The tab is dirty only because its file vanished. */
export function missingOnly(id: string): boolean {
  const tab = tabById(id);
  return tab !== undefined && tabRecords.missing.has(id) && isAtBaseline(tab);
}

export function markActivated(id: string): void {
  tabRecords.activations += 1;
  tabRecords.activated.set(id, tabRecords.activations);
}

/** Forgets what the documents kept of a closed tab. */
export function forgetTab(id: string): void {
  tabRecords.baselines.delete(id);
  tabRecords.missing.delete(id);
  tabRecords.activated.delete(id);
}

let tracking = false;

/**
 * Starts the bookkeeping that follows the store and the editor: a tab whose text
 * returns to its baseline becomes clean; each activation is numbered; a preview
 * tab that became dirty stops being a preview.
 */
export function installTabTracking(): void {
  if (tracking) return;
  tracking = true;
  editor.onDocUpdate((docId, update) => {
    if (!update.docChanged) return;
    const base = tabRecords.baselines.get(docId);
    if (!base || update.state.doc.length !== base.doc.length) return;
    // After the change has run its course: whoever dispatched it may mark the tab
    // dirty once more after the listeners ran.
    queueMicrotask(() => {
      const tab = tabById(docId);
      const doc = editor.docOf(docId);
      if (!tab || !tab.dirty || !doc || tabRecords.baselines.get(docId) !== base) return;
      if (doc.length !== base.doc.length || doc.length > BASELINE_COMPARE_MAX) return;
      if (tab.eol !== base.eol || tab.encoding !== base.encoding || tab.bom !== base.bom) return;
      if (doc.eq(base.doc)) appStore.getState().updateDoc(docId, { dirty: false });
    });
  });
  const active = appStore.getState().activeId;
  if (active) markActivated(active);
  appStore.subscribe((s, old) => {
    if (s.activeId !== old.activeId && s.activeId) markActivated(s.activeId);
    if (s.docs === old.docs) return;
    const open = new Set(s.docs.map((d) => d.id));
    for (const id of tabRecords.activated.keys()) if (!open.has(id)) tabRecords.activated.delete(id);
    const dirtyPreviews = s.docs.filter((d) => d.preview && d.dirty);
    for (const d of dirtyPreviews) appStore.getState().updateDoc(d.id, { preview: false });
  });
}

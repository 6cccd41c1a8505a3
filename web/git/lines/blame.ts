// Inline blame: when it is on, the current document's text goes to the back end a
// moment after it changes (at once after a save, a tab switch or switching it on),
// and the answer is handed to the editor. Answers for an older request or an older
// text are dropped.

import { appStore } from '../../core/store';
import { editor, setLineBlame, type BlameResult } from '../../editor';
import { git } from '../api';
import { fileStatus, repoOf } from '../store';

/** The wait after an edit before the text is blamed again. */
export const BLAME_AFTER_EDIT_MS = 1_500;

let blameTimer: ReturnType<typeof setTimeout> | null = null;
let blameSeq = 0;

function setBlameOn(on: boolean): void {
  appStore.setState((s) => ({ git: { ...s.git, blameOn: on } }));
}

/** Blames the current document after the delay, when blame is on; a later call replaces a pending one. */
export function scheduleBlame(delay: number): void {
  if (blameTimer !== null) clearTimeout(blameTimer);
  blameTimer = null;
  if (!appStore.getState().git.blameOn) return;
  blameTimer = setTimeout(() => {
    blameTimer = null;
    void loadBlame();
  }, delay);
}

async function loadBlame(): Promise<void> {
  const docId = editor.currentDocId;
  const doc = appStore.getState().docs.find((d) => d.id === docId && d.kind === 'text');
  if (!doc || !doc.path || !repoOf(doc.path) || fileStatus(doc.path)?.untracked) return;
  const seq = ++blameSeq;
  const text = editor.textOf(doc.id);
  const answer = await git.blame<BlameResult>(doc.path, text, doc.encoding || null, doc.eol).catch(() => null);
  if (seq !== blameSeq || !editor.has(doc.id) || editor.textOf(doc.id) !== text) return;
  editor.effectsTo(doc.id, [setLineBlame.of(answer)]);
}

/** Switches inline blame on (fetched at once) or off (dropped from every document). */
export function toggleBlame(): void {
  const on = !appStore.getState().git.blameOn;
  setBlameOn(on);
  if (on) {
    scheduleBlame(0);
    return;
  }
  scheduleBlame(0); // cancels a pending request
  blameSeq++;
  for (const doc of appStore.getState().docs) if (doc.kind === 'text' && editor.has(doc.id)) editor.effectsTo(doc.id, [setLineBlame.of(null)]);
}

/** The blame triggers: saves, tab and split changes at once, edits of the current document after a pause. */
export function installLineBlame(): () => void {
  const offStore = appStore.subscribe((s, old) => {
    if (!s.git.blameOn) return;
    if (s.activeId !== old.activeId || s.split !== old.split) {
      scheduleBlame(0);
      return;
    }
    if (s.docs === old.docs) return;
    const before = new Map(old.docs.map((d) => [d.id, d]));
    if (s.docs.some((d) => d.kind === 'text' && before.get(d.id)?.dirty && !d.dirty)) scheduleBlame(0);
  });
  const offEdits = editor.onDocUpdate((docId, update) => {
    if (update.docChanged && docId === editor.currentDocId) scheduleBlame(BLAME_AFTER_EDIT_MS);
  });
  return () => {
    offStore();
    offEdits();
    if (blameTimer !== null) clearTimeout(blameTimer);
    blameTimer = null;
  };
}

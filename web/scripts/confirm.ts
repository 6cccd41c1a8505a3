// The question before a script or macro runs, shared by both. Code from outside the
// default folder and the trusted folders is always asked about, whatever `confirmRuns`
// says: a cloned project's scripts folder must not run by a click on the wrong entry.

import { ask } from '../core/dialogs';
import { dirName, isAtOrInside } from '../core/paths';
import { appStore } from '../core/store';
import { activeDoc, fs } from '../files';
import { isTrusted } from '../workspace';
import { defaultFolder, type FolderKind } from './folder';

/** What the question names and how "Review first" shows it. */
export interface RunItem {
  name: string;
  /** The file the code comes from; absent for a macro that was never saved. */
  path?: string;
  review: () => void;
}

/** Whether code from this file may run without the question: in the default folder or a trusted one. */
export async function isTrustedCode(kind: FolderKind, path: string | undefined): Promise<boolean> {
  if (path === undefined) return true;
  const [file, home] = await Promise.all([fs.normalize(path).catch(() => path), defaultFolder(kind)]);
  const canonicalHome = await fs.normalize(home).catch(() => home);
  if (isAtOrInside(file, canonicalHome)) return true;
  return isTrusted(dirName(file));
}

/** The question's text, from the note and the active document's name. */
export function confirmText(kind: 'script' | 'macro', note: string | undefined, docName: string | null, trusted: boolean): string {
  const lead = note ? `${note} ` : '';
  const where = kind === 'script' ? 'a tab' : 'its panel';
  const untrusted = trusted ? '' : `\n\nIt comes from a folder that is not trusted.`;
  return (
    `${lead}This will edit ${docName ?? 'the current document'}. You can undo with Ctrl+Z.` +
    untrusted +
    `\n\n"Review first" opens the ${kind} in ${where} without running it.`
  );
}

/** Asks before a run; true only for "Run". */
export async function confirmRun(kind: 'script' | 'macro', item: RunItem, note?: string): Promise<boolean> {
  const trusted = await isTrustedCode(kind === 'script' ? 'Scripts' : 'Macros', item.path);
  const s = appStore.getState();
  if (!s.settings.confirmRuns && trusted) return true;
  const doc = activeDoc(s);
  const answer = await ask<'run' | 'review' | 'cancel', 'cancel'>(
    `Run ${kind} "${item.name}"?`,
    confirmText(kind, note, doc?.name ?? null, trusted),
    [
      { label: 'Run', kind: 'primary', default: true, value: 'run' },
      { label: 'Review first', value: 'review' },
      { label: 'Cancel', cancel: true, value: 'cancel' },
    ],
    'cancel',
  );
  if (answer === 'review') item.review();
  return answer === 'run';
}

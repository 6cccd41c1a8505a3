// Marking conflicted files resolved: their unsaved tabs are saved first, a file that
// still holds conflict markers is named in a question before it is staged, and the
// files are staged.

import { baseName, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { ask } from '../core/dialogs';
import { saveDocument } from '../documents';
import { fs } from '../files';
import { git } from './api';
import { cleanGitError, hasConflictMarkers } from './texts';
import { toast } from './store';

const NAMES_SHOWN = 5;

/** The question's text for the files that still hold markers. */
export function markersLeftText(names: readonly string[]): string {
  const shown = names.slice(0, NAMES_SHOWN).join(', ');
  const more = names.length > NAMES_SHOWN ? `, and ${names.length - NAMES_SHOWN} more` : '';
  const one = names.length === 1;
  return `${shown}${more} still ${one ? 'contains' : 'contain'} the <<<<<<< / ======= / >>>>>>> lines git puts around a conflict. Marking ${one ? 'it' : 'them'} resolved would commit those lines as they are.`;
}

/** Saves, checks and stages the files; true unless a save or the staging failed, or the user stopped. */
export async function resolveConflicts(root: string, paths: readonly string[]): Promise<boolean> {
  for (const path of paths) {
    const tab = appStore.getState().docs.find((d) => d.kind === 'text' && d.dirty && samePath(d.path, path));
    if (tab && !(await saveDocument(tab.id))) return false;
  }
  const marked: string[] = [];
  for (const path of paths) {
    const text = await fs.readText(path).then((f) => f.content, () => null);
    if (text !== null && hasConflictMarkers(text)) marked.push(baseName(path));
  }
  if (marked.length > 0) {
    const go = await ask(
      'Conflict markers are still in the file',
      markersLeftText(marked),
      [
        { label: 'Mark Resolved Anyway', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!go) return false;
  }
  try {
    await git.stage(root, [...paths]);
    return true;
  } catch (e) {
    toast(cleanGitError(e), 'error', 12_000);
    return false;
  }
}

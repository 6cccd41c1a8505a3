// A save in place that the back end refused because another file was renamed over the
// document's own since it was opened: the answer carries a tag, the path and the question,
// and the save runs again only when the user agrees to overwrite that file.

import { ask } from '../core/dialogs';

const TAG = 'REPLACED_ON_DISK\t';

/** The path and the question of a refused save, or null for any other error text. */
export function replacedOnDisk(text: string): { path: string; question: string } | null {
  if (!text.startsWith(TAG)) return null;
  const [path = '', question = ''] = text.slice(TAG.length).split('\t');
  return { path, question };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Runs `save`; when it finds another file in the document's place, asks and runs `overwrite` on yes. */
export async function saveAskingOverReplaced<T>(save: () => Promise<T>, overwrite: () => Promise<T>): Promise<T> {
  try {
    return await save();
  } catch (error) {
    const found = replacedOnDisk(messageOf(error));
    if (!found) throw error;
    const go = await ask(
      'The file was replaced on disk',
      found.question,
      [
        { label: 'Overwrite', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!go) throw new Error(`Not saved: ${found.path} was replaced by another file.`);
    return overwrite();
  }
}

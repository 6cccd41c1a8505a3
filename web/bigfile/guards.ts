// The rules that decide whether a line may be edited, whether follow mode can start,
// and the texts that say why not.

import type { DocumentRecord } from '../files';

/** Lines one Delete may remove. */
export const DELETE_LIMIT = 100_000;
/** Lines one copy may take. */
export const COPY_LIMIT = 200_000;

export const READ_ONLY_TEXT = 'This document is read-only.';
export const EDIT_AFTER_INDEX_TEXT = 'Editing is enabled once indexing completes.';
export const DELETE_LIMIT_TEXT = 'Select fewer than 100,000 lines to delete at once.';
export const COPY_LIMIT_TEXT = 'Copy is limited to 200,000 lines at a time.';

const grouped = new Intl.NumberFormat('en-US');

/** A 0-based line as the user counts it: 1-based, with digit grouping. */
export function lineLabel(line: number): string {
  return grouped.format(line + 1);
}

type Tab = Pick<DocumentRecord, 'readonly' | 'encoding' | 'dirty'> & { bigInfo?: { indexed: boolean } };

/** Why the tab's lines cannot be edited now, or null when they can. */
export function editBlock(tab: Tab): { message: string; kind: 'warning' | 'info' } | null {
  if (tab.readonly) return { message: READ_ONLY_TEXT, kind: 'warning' };
  if (!tab.bigInfo?.indexed) return { message: EDIT_AFTER_INDEX_TEXT, kind: 'info' };
  return null;
}

export type LineEditVerdict =
  | { kind: 'ok' }
  | { kind: 'refuse'; message: string }
  | { kind: 'confirm'; title: string; message: string; confirm: string };

/** Whether one line may be opened for editing. */
export function lineEditGuard(tab: Tab, line: number, flags: { truncated: boolean; lossy: boolean }): LineEditVerdict {
  if (tab.readonly) return { kind: 'refuse', message: READ_ONLY_TEXT };
  const n = lineLabel(line);
  if (flags.truncated) return { kind: 'refuse', message: `Line ${n} is longer than 16 MB and cannot be edited in large-file mode.` };
  if (flags.lossy) {
    const encoding = tab.encoding || 'UTF-8';
    return {
      kind: 'confirm',
      title: 'Edit a line with invalid UTF-8?',
      message: `Line ${n} contains bytes that are not valid ${encoding}. Editing it replaces them with the replacement character when saved; other lines are not affected.`,
      confirm: 'Edit anyway',
    };
  }
  return { kind: 'ok' };
}

/** Why follow mode cannot start, or null when it can. */
export function followBlock(tab: Tab): string | null {
  if (tab.dirty) return 'Save first: follow mode needs the file unedited';
  if (!tab.bigInfo?.indexed) return 'Available once indexing finishes';
  if (tab.encoding !== 'UTF-8') return 'Follow mode works on UTF-8 files';
  return null;
}

// Copy in the large-file viewer: a text selection inside one row copies as it
// stands; else the selected lines (up to the copy limit) are read from the back
// end and joined with the file's line ending.

import { writeText } from '../core/shell';
import { big } from './api';
import { collectLines } from './copyLines';
import { COPY_LIMIT, COPY_LIMIT_TEXT } from './guards';
import { errorText, grouped, selectedLines, tabOf, viewerToast, type ViewerCore } from './viewerCore';

function count(n: number, word: string): string {
  return `${grouped.format(n)} ${word}${n === 1 ? '' : 's'}`;
}

async function writeClipboard(text: string, done: string) {
  try {
    await writeText(text);
    viewerToast(done, 'success', 1200);
  } catch (error) {
    viewerToast(errorText(error), 'error');
  }
}

/** The page's text selection when it lies inside one row of the list, else null. */
function selectionInOneRow(list: HTMLElement | null): string | null {
  const selection = window.getSelection();
  const text = selection?.toString() ?? '';
  const rowOf = (node: Node | null | undefined) => (node instanceof Element ? node : node?.parentElement)?.closest('.big-row') ?? null;
  const row = rowOf(selection?.anchorNode);
  return text !== '' && row !== null && row === rowOf(selection?.focusNode) && list?.contains(row) ? text : null;
}

export async function copyFromViewer(core: ViewerCore, bigId: number, docId: string, list: HTMLElement | null): Promise<void> {
  if (core.anchor === null) {
    const text = selectionInOneRow(list);
    if (text !== null) {
      await writeClipboard(text, `Copied ${count(text.length, 'character')}`);
      return;
    }
  }
  const { from, to } = selectedLines(core);
  if (to - from + 1 > COPY_LIMIT) {
    viewerToast(COPY_LIMIT_TEXT, 'warning');
    return;
  }
  try {
    const result = await collectLines((start, n) => big.lines(bigId, start, n), from, to, tabOf(docId)?.eol ?? 'LF');
    if (!result.ok) {
      viewerToast(result.message, 'warning', 6000);
      return;
    }
    await writeClipboard(result.text, `Copied ${count(result.lines, 'line')}`);
  } catch (error) {
    viewerToast(errorText(error), 'error');
  }
}

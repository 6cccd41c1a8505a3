// The dialogs the page is asked to show itself, in the order they came. The browser mode has
// no system dialogs: the program hands each open, save and message dialog back to the page,
// and the first page that answers settles it for all (a second tab closes its copy).

import { useEffect, useState } from 'react';
import { ask } from '../../core/dialogs';
import {
  answerDialog,
  onDialogRequested,
  onDialogSettled,
  type DialogAnswer,
  type DialogRequest,
} from '../../core/shell';
import { appStore } from '../../core/store';
import type { FileRequest } from './model';

/** Shows a message dialog with the page's own question box and answers it. */
function showMessage(request: Extract<DialogRequest, { kind: 'message' }>): void {
  const title = request.title ?? 'Ombrix';
  const choices = request.okCancel
    ? [
        { label: 'OK', kind: 'primary' as const, default: true, value: true },
        { label: 'Cancel', cancel: true, value: false },
      ]
    : [{ label: 'OK', kind: 'primary' as const, default: true, cancel: true, value: true }];
  void ask(title, request.message, choices, false).then((ok) => settle(request.id, ok));
}

/** Sends the answer; a refusal is the page's own fault and goes to the Console. */
export function settle(id: number, answer: DialogAnswer): Promise<void> {
  return answerDialog(id, answer).then(
    () => undefined,
    (error: unknown) => appStore.getState().log(`The dialog's answer was refused: ${String(error)}`, 'error'),
  );
}

/** The file dialogs waiting to be shown, the first one on screen. */
export function useDialogRequests(): { current: FileRequest | null; done: (id: number) => void } {
  const [queue, setQueue] = useState<FileRequest[]>([]);

  useEffect(() => {
    let live = true;
    const removers: (() => void)[] = [];
    const keep = (remove: () => void) => (live ? removers.push(remove) : remove());
    void onDialogRequested((request) => {
      if (request.kind === 'message') showMessage(request);
      else setQueue((q) => [...q, request]);
    }).then(keep, () => undefined);
    void onDialogSettled((id) => setQueue((q) => q.filter((r) => r.id !== id))).then(keep, () => undefined);
    return () => {
      live = false;
      for (const remove of removers) remove();
    };
  }, []);

  const done = (id: number) => setQueue((q) => q.filter((r) => r.id !== id));
  return { current: queue[0] ?? null, done };
}

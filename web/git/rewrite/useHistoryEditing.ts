// What the graph tab keeps of history editing: whether its repository's list is open, and the
// message strip of a reword or a squash. An operation in progress closes both; the tab going
// away closes its list.

import { useEffect, useMemo, useState } from 'react';
import { appStore } from '../../core/store';
import { key } from '../store';
import type { MessageStripHost } from './commitMenu';
import { closeHistoryEdit } from './flows';
import type { MessageStripState } from './messageStrip';

// Graph views mounted per repository. A view that unmounts and mounts again at once (a
// layout change) keeps the list; only the last view of a repository going away closes it.
const mounted = new Map<string, number>();

export function useHistoryEditing(root: string, operation: string | null) {
  const edit = appStore((s) => (s.git.historyEdit && key(s.git.historyEdit.root) === key(root) ? s.git.historyEdit : null));
  const [strip, setStrip] = useState<MessageStripState | null>(null);

  useEffect(() => {
    if (!operation) return;
    closeHistoryEdit(root);
    setStrip(null);
  }, [operation, root]);

  useEffect(() => {
    const k = key(root);
    mounted.set(k, (mounted.get(k) ?? 0) + 1);
    return () => {
      mounted.set(k, (mounted.get(k) ?? 1) - 1);
      queueMicrotask(() => {
        if ((mounted.get(k) ?? 0) === 0) closeHistoryEdit(root);
      });
    };
  }, [root]);

  // The list takes the strip's place for good.
  useEffect(() => {
    if (edit) setStrip(null);
  }, [edit]);

  const host = useMemo<MessageStripHost>(() => ({ open: setStrip, close: () => setStrip(null) }), []);
  return { edit, strip: edit ? null : strip, host };
}

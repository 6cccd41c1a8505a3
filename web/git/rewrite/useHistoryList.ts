// The history list's own state: its rows, the selected row, the open message box, the drag
// and the running flag, with the changes the keys, the selectors and the buttons make.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { ask, type Choice } from '../../core/dialogs';
import { closeHistoryEdit, openHistoryEdit, runHistoryEdit } from './flows';
import { boxOpens, DISCARD_TEXT, DISCARD_TITLE, dropIndex, edgeScroll, EDGE_TICK_MS, listChanged, runBlock } from './historyList';
import { initialRows, moveRow, setRowAction, setRowMessage, squashesInto, type PlanRow, type RowAction } from './planRows';
import type { HistoryRange } from './records';

export interface Drag {
  from: number;
  to: number;
}

async function discardAsked(): Promise<boolean> {
  const choices: Choice<boolean>[] = [
    { label: 'Discard', kind: 'danger', value: true },
    { label: 'Keep Editing', cancel: true, default: true, value: false },
  ];
  return (await ask<boolean, boolean>(DISCARD_TITLE, DISCARD_TEXT, choices, false)) === true;
}

export function useHistoryList(root: string, range: HistoryRange, busy: string | null, listRef: RefObject<HTMLDivElement | null>) {
  const [rows, setRows] = useState<readonly PlanRow[]>(() => initialRows(range.commits));
  const [selected, setSelected] = useState(0);
  const [box, setBox] = useState<string | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [running, setRunning] = useState(false);
  // The box to focus once it is drawn, with the cursor at the end of its text.
  const focusBox = useRef<string | null>(null);

  const changed = listChanged(rows, range.commits);
  const blocked = running ? 'Another git action is running' : runBlock(rows, range.commits, busy);

  const openBox = useCallback((sha: string) => {
    focusBox.current = sha;
    setBox(sha);
  }, []);
  useEffect(() => {
    const sha = focusBox.current;
    if (sha === null) return;
    const el = listRef.current?.querySelector<HTMLTextAreaElement>(`textarea[data-sha="${sha}"]`);
    if (!el) return;
    focusBox.current = null;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  });

  const focusList = useCallback(() => listRef.current?.focus(), [listRef]);

  const setAction = (i: number, action: RowAction) => {
    const next = setRowAction(rows, i, action);
    if (next === rows) return;
    setRows(next);
    if (action === 'reword' && squashesInto(next, i).length === 0) openBox(next[i].commit.sha);
  };

  const move = (from: number, to: number) => {
    const next = moveRow(rows, from, to);
    if (next === rows) return;
    setRows(next);
    setSelected(to);
  };

  const type = (i: number, text: string) => setRows(setRowMessage(rows, i, text));

  const openRowBox = (i: number) => {
    if (boxOpens(rows, i)) openBox(rows[i].commit.sha);
  };

  const reset = () => {
    setRows(initialRows(range.commits));
    setBox(null);
    focusList();
  };

  const cancel = async () => {
    if (changed && !(await discardAsked())) {
      focusList();
      return;
    }
    closeHistoryEdit(root);
  };

  const run = async () => {
    if (blocked) return;
    setRunning(true);
    try {
      const outcome = await runHistoryEdit(root, range, rows);
      // The branch moved: a fresh list from the same oldest commit replaces this one.
      if (outcome === 'moved' && !(await openHistoryEdit(root, range.commits[range.commits.length - 1].sha))) closeHistoryEdit(root);
    } finally {
      setRunning(false);
    }
  };

  // Dragging by a handle: the drop place follows the pointer, and the list scrolls near its edges.
  const pointer = useRef<number | null>(null);
  const dropAt = useCallback(
    (from: number, y: number): number => {
      const els = listRef.current?.querySelectorAll<HTMLElement>('[data-row]') ?? [];
      const middles = Array.from(els, (el) => {
        const box = el.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      return dropIndex(middles, from, y);
    },
    [listRef],
  );
  const dragging = drag !== null;
  const from = drag?.from ?? -1;
  useEffect(() => {
    if (!dragging) return;
    const tick = window.setInterval(() => {
      const el = listRef.current;
      const y = pointer.current;
      if (!el || y === null) return;
      const edge = el.getBoundingClientRect();
      const step = edgeScroll(y, edge.top, edge.bottom);
      if (step === 0) return;
      el.scrollTop += step;
      setDrag({ from, to: dropAt(from, y) });
    }, EDGE_TICK_MS);
    return () => window.clearInterval(tick);
  }, [dragging, from, dropAt, listRef]);

  const dragStart = (i: number, y: number) => {
    pointer.current = y;
    setSelected(i);
    setDrag({ from: i, to: i });
  };
  const dragMove = (y: number) => {
    if (!drag) return;
    pointer.current = y;
    const to = dropAt(drag.from, y);
    if (to !== drag.to) setDrag({ from: drag.from, to });
  };
  const dragEnd = () => {
    pointer.current = null;
    if (drag) move(drag.from, drag.to);
    setDrag(null);
    focusList();
  };

  return {
    rows,
    selected,
    setSelected,
    box,
    closeBox: () => setBox(null),
    drag,
    running,
    changed,
    blocked,
    setAction,
    move,
    type,
    openRowBox,
    reset,
    cancel,
    run,
    focusList,
    dragStart,
    dragMove,
    dragEnd,
  };
}

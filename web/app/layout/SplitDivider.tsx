// The divider between the two editor panes of the split editor: dragging it sets the
// panes' share of the width, a double-click splits evenly.

import { useState, type PointerEvent } from 'react';
import { appStore } from '../../core/store';
import '../../documents';
import { clampSplitRatio } from '../panels';

function setRatio(ratio: number): void {
  const s = appStore.getState();
  if (!s.split) return;
  s.set({ split: { ...s.split, ratio: clampSplitRatio(ratio) } });
}

export function SplitDivider() {
  const [dragging, setDragging] = useState(false);
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const row = e.currentTarget.parentElement;
    if (!row) return;
    const box = row.getBoundingClientRect();
    setDragging(true);
    const move = (m: globalThis.PointerEvent) => {
      if (box.width > 0) setRatio((m.clientX - box.left) / box.width);
    };
    const up = () => {
      setDragging(false);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return (
    <div
      className={`split-divider${dragging ? ' dragging' : ''}`}
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize split editor"
      title="Drag to resize; double-click to split evenly"
      onPointerDown={onPointerDown}
      onDoubleClick={() => setRatio(0.5)}
    />
  );
}

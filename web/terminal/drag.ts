// A pointer drag from a press on an element: the element captures the pointer, and
// every move reports how far it went from the press until the button is let go.

import type { PointerEvent as ReactPointerEvent } from 'react';

export function dragFrom(
  e: ReactPointerEvent<HTMLElement>,
  onMove: (dx: number, dy: number) => void,
  onEnd?: () => void,
): void {
  const target = e.currentTarget;
  const x = e.clientX;
  const y = e.clientY;
  target.setPointerCapture(e.pointerId);
  const move = (ev: PointerEvent) => onMove(ev.clientX - x, ev.clientY - y);
  const end = () => {
    target.removeEventListener('pointermove', move);
    target.removeEventListener('pointerup', end);
    target.removeEventListener('pointercancel', end);
    onEnd?.();
  };
  target.addEventListener('pointermove', move);
  target.addEventListener('pointerup', end);
  target.addEventListener('pointercancel', end);
}

// While a shortcut is being changed, every key press but Tab goes to the tab and
// no shortcut runs; Tab keeps moving the focus, which ends the change.

import { useEffect, useRef } from 'react';
import { setKeyCapture } from '../app/commands';

export function useKeyCapture(active: boolean, onKey: (e: KeyboardEvent) => void): void {
  const handler = useRef(onKey);
  handler.current = onKey;
  useEffect(() => {
    if (!active) return;
    setKeyCapture((e) => {
      if (e.type !== 'keydown' || e.key === 'Tab') return;
      e.preventDefault();
      e.stopPropagation();
      handler.current(e);
    });
    return () => setKeyCapture(null);
  }, [active]);
}

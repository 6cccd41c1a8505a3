// Listeners on the window for as long as a pop-up is open: its keys, taken
// before the page's own, the press outside it and the window's blur that close
// it. They are added when the pop-up opens and removed when it closes, in the
// capture phase, except the focus events: an element's focus and blur do not
// bubble, so only the capture phase would see them, and the window's own are
// what is meant. Each event reaches the handlers of the latest drawing, so they
// read current state.

import { useEffect, useRef } from 'react';

/** Handlers by the window's event names. */
export type WindowListeners = { [K in keyof WindowEventMap]?: (event: WindowEventMap[K]) => void };

// Events heard on the window itself, not caught on their way to an element.
const WINDOW_ONLY = new Set(['blur', 'focus']);

export function useWindowListeners(active: boolean, listeners: WindowListeners): void {
  const latest = useRef(listeners);
  latest.current = listeners;
  const names = Object.keys(listeners).sort().join(' ');
  useEffect(() => {
    if (!active || names === '') return;
    const added = names.split(' ').map((name) => {
      const forward = (event: Event) => (latest.current[name as keyof WindowEventMap] as ((e: Event) => void) | undefined)?.(event);
      const capture = !WINDOW_ONLY.has(name);
      window.addEventListener(name, forward, capture);
      return () => window.removeEventListener(name, forward, capture);
    });
    return () => {
      for (const remove of added) remove();
    };
  }, [active, names]);
}

// The frame's outline that the page's markup paints before the interface's code has run
// (#start-frame in index.html, coloured by public/start.js). The interface keeps the theme
// for that outline's next start and takes the outline away once the frame is drawn.

import { useLayoutEffect } from 'react';
import type { Settings } from '../settings';

/** Where public/start.js reads the theme from; keep the two in step. */
const START_THEME_KEY = 'ombrix.startTheme';

/** Keeps the theme settings the next start's outline is drawn in. */
export function keepStartTheme(theme: Settings['theme'], mica: Settings['mica']): void {
  try {
    localStorage.setItem(START_THEME_KEY, JSON.stringify({ theme, mica }));
  } catch {
    // Without storage the next outline follows the system's colour scheme.
  }
}

/**
 * For the component that draws the frame: the outline goes in the same commit (a layout
 * effect runs before the commit is painted), so no frame ever shows neither of the two.
 */
export function useStartFrameGone(): void {
  useLayoutEffect(() => {
    document.getElementById('start-frame')?.remove();
  }, []);
}

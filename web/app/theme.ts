// Theme and zoom. The page's colours all come from the style variables of the
// root element; `applyTheme` picks the variable set through the root's
// `data-theme`, `data-tone` and `data-mica` attributes. `wheelZoomSteps` turns
// Ctrl+wheel travel into whole zoom steps.

import { useEffect, useLayoutEffect } from 'react';
import { appWindow, type WindowTheme } from '../core/shell';
import { appStore } from '../core/store';
// The settings slice is in the store before the theme reads it.
import '../settings';
import { keepStartTheme } from './startFrame';

// The native window's own theme; null follows the system. A failure is
// ignored: the page's own theme stands whatever the shell answers.
function setNativeTheme(theme: WindowTheme): void {
  try {
    appWindow.setTheme(theme).catch(() => undefined);
  } catch {
    // ignored as well
  }
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

/**
 * Hook for the root component, called on every render: keeps the root's theme
 * attributes and the native window's theme in step with the `theme` and `mica`
 * settings and, for "system", with the system's colour scheme.
 */
export function applyTheme(): void {
  const theme = appStore((s) => s.settings.theme);
  const mica = appStore((s) => s.settings.mica);

  // Layout effects run before the first paint, so the page never shows in the
  // wrong colours for a frame.
  useLayoutEffect(() => {
    const root = document.documentElement;
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
    const apply = () => {
      const dark = theme === 'dark' || theme === 'grey' || (theme === 'system' && !!query?.matches);
      if (theme === 'grey') root.setAttribute('data-tone', 'grey');
      else root.removeAttribute('data-tone');
      root.setAttribute('data-theme', dark ? 'dark' : 'light');
      setNativeTheme(theme === 'system' ? null : dark ? 'dark' : 'light');
    };
    apply();
    query?.addEventListener('change', apply);
    return () => query?.removeEventListener('change', apply);
  }, [theme]);

  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-mica', mica ? 'on' : 'off');
  }, [mica]);

  // The next start paints its first frame in these colours, before any setting is read.
  useEffect(() => keepStartTheme(theme, mica), [theme, mica]);
}

export interface WheelTravel {
  /** Units not yet turned into steps; a unit is a hundredth of a step. */
  travel: number;
  /** Time of the last counted wheel event, ms since 1970. */
  at: number;
}

const UNITS_PER_STEP = 100;
const TRAVEL_WINDOW_MS = 300;
const MAX_STEPS = 3;

/**
 * The zoom steps of one wheel event (positive = zoom in; travel away from the
 * user zooms in) and the next travel state. 100 units make a step: 100 pixels,
 * three lines or one page. A remainder carries over to the next event within
 * 300 ms in the same direction; steps beyond three in one event are dropped.
 */
export function wheelZoomSteps(
  state: WheelTravel,
  deltaY: number,
  deltaMode: number,
  now: number,
): { steps: number; state: WheelTravel } {
  let units: number;
  if (deltaMode === 1) units = Math.round((deltaY * UNITS_PER_STEP) / 3);
  else if (deltaMode === 2) units = deltaY * UNITS_PER_STEP;
  else units = deltaY;
  if (units === 0) return { steps: 0, state };

  const fresh = now - state.at > TRAVEL_WINDOW_MS || Math.sign(state.travel) !== Math.sign(units);
  const travel = (fresh ? 0 : state.travel) + units;
  const whole = Math.trunc(travel / UNITS_PER_STEP);
  const clamped = Math.max(-MAX_STEPS, Math.min(MAX_STEPS, whole));
  const steps = clamped === 0 ? 0 : -clamped;
  return { steps, state: { travel: travel - whole * UNITS_PER_STEP, at: now } };
}

// The placing and the type-ahead of SelectControl's list, apart from the component so that
// they can be tested as plain functions.

/** One choice of a select control. */
export interface SelectOption<T> {
  value: T;
  label: string;
  /** Shown right of the label and as its tooltip. */
  hint?: string;
  /** A reason text (its tooltip), or true. */
  disabled?: string | boolean;
  /** A heading over the first option of each run of the same group. */
  group?: string;
}

/** Room kept from the window's edges, the gap to the button, and the list's sizes, in pixels. */
export const FLYOUT_MARGIN = 6;
export const FLYOUT_GAP = 4;
export const FLYOUT_MAX_HEIGHT = 320;
export const OPTION_ROW = 30;
export const GROUP_ROW = 24;
export const FLYOUT_EXTRA = 10;
export const FLYOUT_MIN_HEIGHT = 60;
export const FLYOUT_MIN_WIDTH = 120;
export const FLYOUT_MAX_WIDTH = 360;
/** A pause longer than this starts a new type-ahead text. */
export const TYPE_AHEAD_MS = 700;
/** Options that Page Up and Page Down move. */
export const PAGE_STEP = 8;

/** Where the list stands: fixed coordinates, and whether it opens above the button. */
export interface FlyoutPlace {
  left: number;
  top: number;
  minWidth: number;
  maxHeight: number;
  up: boolean;
}

/** The list's height for its options: a row each, a heading per group, at most 320. */
export function wantedFlyoutHeight<T>(options: readonly SelectOption<T>[]): number {
  const groups = new Set(options.map((o) => o.group).filter((g): g is string => !!g)).size;
  return Math.min(FLYOUT_MAX_HEIGHT, options.length * OPTION_ROW + groups * GROUP_ROW + FLYOUT_EXTRA);
}

/** Places the list below the button, or above it when there is less room below than wanted and more above. */
export function placeFlyout(
  button: { left: number; top: number; bottom: number; width: number },
  wanted: number,
  windowWidth: number,
  windowHeight: number,
): FlyoutPlace {
  const below = windowHeight - button.bottom - FLYOUT_GAP - FLYOUT_MARGIN;
  const above = button.top - FLYOUT_GAP - FLYOUT_MARGIN;
  const up = below < wanted && above > below;
  const maxHeight = Math.max(FLYOUT_MIN_HEIGHT, Math.min(wanted, up ? above : below));
  const minWidth = Math.max(FLYOUT_MIN_WIDTH, button.width);
  const left = Math.max(FLYOUT_MARGIN, Math.min(button.left, windowWidth - minWidth - FLYOUT_MARGIN));
  const top = up ? Math.max(FLYOUT_MARGIN, button.top - FLYOUT_GAP - maxHeight) : button.bottom + FLYOUT_GAP;
  return { left, top, minWidth, maxHeight, up };
}

/**
 * The option whose label starts with the typed text (case ignored), going round once: from
 * after the highlighted one for a single character (so that one letter steps through its
 * options), else from the first. -1 when none does, or the text is empty.
 */
export function findByPrefix<T>(options: readonly SelectOption<T>[], typed: string, highlighted: number): number {
  const text = typed.toLowerCase();
  if (text === '' || options.length === 0) return -1;
  const start = text.length === 1 ? highlighted + 1 : 0;
  for (let n = 0; n < options.length; n += 1) {
    const i = (((start + n) % options.length) + options.length) % options.length;
    if (options[i].label.toLowerCase().startsWith(text)) return i;
  }
  return -1;
}

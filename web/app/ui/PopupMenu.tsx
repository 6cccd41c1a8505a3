// The one pop-up menu of the interface: the tab menu, the editor's menu, the
// file menu and the terminal's menus are all drawn by it, with one set of rules.
// It opens at the pointer or below its button, 4 pixels inside the window, and
// upward when there is no room below. Once placed, its first enabled entry takes
// the focus; Down and Up move round the entries, Enter or Space choose one.
// Escape, Tab, a press outside and the window losing the focus close it.
// Choosing an entry closes the menu first, then acts.

import { useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useWindowListeners } from './useWindowListeners';

/** The room a menu keeps from every edge of the window, in pixels. */
export const MENU_MARGIN = 4;

/** One entry of a menu. */
export interface MenuEntry {
  label: string;
  run: () => void;
  icon?: ReactNode;
  /** The key chord shown at the right. */
  hint?: string;
  /** The tip. */
  title?: string;
  disabled?: boolean;
}

/** A rule between entries. */
export const MENU_SEPARATOR = 'separator' as const;

/** An entry or a rule. */
export type MenuItem = MenuEntry | typeof MENU_SEPARATOR;

/** Where a menu opens: at a point (the pointer) or below a button. */
export type MenuAnchor = { x: number; y: number } | { below: DOMRect };

/** Why a menu closed: `escape` gives the focus back to where it was. */
export type MenuClose = 'escape' | 'away' | 'chosen';

/** An edge (left or top) that keeps a menu of `size` within `room`, 4 pixels from both ends. */
export function menuEdge(at: number, size: number, room: number): number {
  return Math.max(MENU_MARGIN, Math.min(at, room - size - MENU_MARGIN));
}

/** The menu's top-left corner for its size within the window. */
export function placeMenu(
  anchor: MenuAnchor,
  size: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  const x = 'below' in anchor ? anchor.below.left : anchor.x;
  const y = 'below' in anchor ? anchor.below.bottom : anchor.y;
  const above = 'below' in anchor ? anchor.below.top : anchor.y;
  const top = y + size.height > window.height - MENU_MARGIN ? above - size.height : y;
  return { left: menuEdge(x, size.width, window.width), top: menuEdge(top, size.height, window.height) };
}

/** The items with rules only between entries: none first, last or doubled. */
export function shownItems(items: readonly MenuItem[]): MenuItem[] {
  const out: MenuItem[] = [];
  for (const item of items) {
    if (item === MENU_SEPARATOR && (out.length === 0 || out[out.length - 1] === MENU_SEPARATOR)) continue;
    out.push(item);
  }
  while (out[out.length - 1] === MENU_SEPARATOR) out.pop();
  return out;
}

export interface PopupMenuProps {
  anchor: MenuAnchor;
  items: readonly MenuItem[];
  /** The menu's accessible name. */
  label: string;
  /** The feature's own class beside `ctx-menu`. */
  className?: string;
  /** Every entry keeps a column for its icon, so that the labels line up. */
  iconColumn?: boolean;
  onClose: (why: MenuClose) => void;
}

const ENTRY = '[role="menuitem"]:not(:disabled)';
/** The width of a menu in the style sheet (`.ctx-menu`). */
const MENU_WIDTH = 220;

/** Where the menu stands before it has been measured: at its anchor, kept inside the window for
 *  the usual menu width, so that it is already in its place when the measured place is late. */
function firstPlace(anchor: MenuAnchor): { left: number; top: number } {
  const x = 'below' in anchor ? anchor.below.left : anchor.x;
  const y = 'below' in anchor ? anchor.below.bottom : anchor.y;
  return { left: menuEdge(x, MENU_WIDTH, window.innerWidth), top: y };
}

/** Places the menu once drawn and whenever its anchor or its length changes; null until then. */
function useMenuPlace(ref: React.RefObject<HTMLDivElement | null>, anchor: MenuAnchor, length: number) {
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const box = el.getBoundingClientRect();
    setPlace(placeMenu(anchor, box, { width: window.innerWidth, height: window.innerHeight }));
  }, [ref, anchor, length]);
  return place;
}

/** Closes the menu on a press outside it and when the window loses the focus. */
function useCloseAway(ref: React.RefObject<HTMLDivElement | null>, onClose: (why: MenuClose) => void) {
  useWindowListeners(true, {
    mousedown: (e) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose('away');
    },
    blur: () => onClose('away'),
  });
}

export function PopupMenu({ anchor, items, label, className, iconColumn = false, onClose }: PopupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const shown = shownItems(items);
  const place = useMenuPlace(ref, anchor, shown.length);
  useCloseAway(ref, onClose);

  // At once, while the menu is still being placed (it is transparent, not hidden, so
  // that it can take the focus): the first enabled entry, or the menu itself when every
  // entry is disabled, so that its keys still work.
  useLayoutEffect(() => {
    (ref.current?.querySelector<HTMLElement>(ENTRY) ?? ref.current)?.focus({ preventScroll: true });
  }, []);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape' || e.key === 'Tab') {
      e.preventDefault();
      onClose(e.key === 'Escape' ? 'escape' : 'away');
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const entries = [...(ref.current?.querySelectorAll<HTMLElement>(ENTRY) ?? [])];
    if (entries.length === 0) return;
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    entries[(at + step + entries.length) % entries.length].focus();
  };

  return createPortal(
    <div
      ref={ref}
      className={`palette ctx-menu${className ? ` ${className}` : ''}`}
      role="menu"
      aria-label={label}
      tabIndex={-1}
      style={place ?? firstPlace(anchor)}
      onKeyDown={onKeyDown}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {shown.map((item, i) =>
        item === MENU_SEPARATOR ? (
          <div key={`sep-${i}`} className="menu-sep" role="separator" />
        ) : (
          <button
            key={`${i}-${item.label}`}
            type="button"
            role="menuitem"
            className="palette-item"
            title={item.title}
            disabled={item.disabled}
            aria-disabled={item.disabled}
            onClick={() => {
              onClose('chosen');
              item.run();
            }}
          >
            {iconColumn || item.icon ? (
              <span className="menu-icon" aria-hidden="true">
                {item.icon}
              </span>
            ) : null}
            <span className="menu-label">{item.label}</span>
            {item.hint && <span className="menu-hint">{item.hint}</span>}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

// A fixed context menu drawn into the document body: 220 px wide, kept inside the
// window on the right, closed by any press outside it and by any key. Its first
// entry takes the focus; choosing an entry closes the menu first, then acts.

import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const MENU_WIDTH = 220;
/** The menu's width with its margin: a menu never starts further right than this from the window's edge. */
const RIGHT_ROOM = 228;

export interface MenuEntry {
  label: string;
  icon?: ReactNode;
  hint?: string;
  run: () => void;
}

/** A rule between entries. */
export const SEPARATOR = 'separator' as const;
export type MenuItem = MenuEntry | typeof SEPARATOR;

/** The menu's left edge for a requested x: at most the window width less 228. */
export function menuLeft(x: number, windowWidth: number): number {
  return Math.min(x, windowWidth - RIGHT_ROOM);
}

export function ContextMenu({
  x,
  y,
  items,
  label,
  onClose,
}: {
  x: number;
  y: number;
  items: MenuItem[];
  label: string;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    ref.current?.querySelector<HTMLElement>('.palette-item')?.focus();
  }, []);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      // Enter and Space choose the focused entry, which closes the menu itself.
      const inside = ref.current && e.target instanceof Node && ref.current.contains(e.target);
      if (inside && (e.key === 'Enter' || e.key === ' ')) return;
      onClose();
    };
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [onClose]);

  // Separators only between entries: none first, last or doubled.
  const shown = items.filter(
    (item, i) => item !== SEPARATOR || (i > 0 && i < items.length - 1 && items[i - 1] !== SEPARATOR),
  );

  return createPortal(
    <div
      ref={ref}
      className="palette ctx-menu"
      role="menu"
      aria-label={label}
      style={{ left: menuLeft(x, window.innerWidth), top: y }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {shown.map((item, i) =>
        item === SEPARATOR ? (
          <div key={`sep-${i}`} className="menu-sep" role="separator" />
        ) : (
          <button
            key={item.label}
            type="button"
            role="menuitem"
            className="palette-item"
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            <span className="menu-icon" aria-hidden="true">
              {item.icon}
            </span>
            <span className="menu-label">{item.label}</span>
            {item.hint && <span className="menu-hint">{item.hint}</span>}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

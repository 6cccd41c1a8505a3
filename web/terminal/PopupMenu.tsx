// The terminal panel's pop-up menus: at the pointer or below their button, kept
// inside the window with a 4-pixel margin (opening upward when there is no room
// below), the first enabled entry focused, Down and Up moving round, Escape or a
// press outside closing them. Each entry shows its title and its key chord.

import { useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { createPortal } from 'react-dom';

export const MENU_MARGIN = 4;

export interface PopupEntry {
  label: string;
  keys?: string;
  disabled?: boolean;
  run: () => void;
}

export const MENU_SEPARATOR = 'separator' as const;
export type PopupItem = PopupEntry | typeof MENU_SEPARATOR;

/** Where a menu opens: at a point (the pointer) or below a button. */
export type MenuAnchor = { x: number; y: number } | { below: DOMRect };

/** The menu's top-left corner for its size within the window. */
export function placeMenu(
  anchor: MenuAnchor,
  size: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  const x = 'below' in anchor ? anchor.below.left : anchor.x;
  const y = 'below' in anchor ? anchor.below.bottom : anchor.y;
  const above = 'below' in anchor ? anchor.below.top : anchor.y;
  const left = Math.max(MENU_MARGIN, Math.min(x, window.width - MENU_MARGIN - size.width));
  let top = y;
  if (y + size.height > window.height - MENU_MARGIN) top = above - size.height;
  top = Math.max(MENU_MARGIN, Math.min(top, window.height - MENU_MARGIN - size.height));
  return { left, top };
}

export function PopupMenu({
  anchor,
  items,
  label,
  onClose,
}: {
  anchor: MenuAnchor;
  items: PopupItem[];
  label: string;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const box = el.getBoundingClientRect();
    setPlace(placeMenu(anchor, box, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);

  // Once placed: the first entry takes the focus.
  const placed = place !== null;
  useLayoutEffect(() => {
    if (!placed) return;
    // With every entry disabled the menu itself holds the focus, so that its keys still work.
    (ref.current?.querySelector<HTMLElement>('[role="menuitem"]:not(:disabled)') ?? ref.current)?.focus();
  }, [placed]);

  useLayoutEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && ref.current.contains(e.target)) return;
      onClose();
    };
    window.addEventListener('mousedown', onPress, true);
    return () => window.removeEventListener('mousedown', onPress, true);
  }, [onClose]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    e.stopPropagation();
    const entries = [...(ref.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not(:disabled)') ?? [])];
    if (entries.length === 0) return;
    const at = entries.indexOf(document.activeElement as HTMLElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    entries[(at + step + entries.length) % entries.length].focus();
  };

  const shown = items.filter(
    (item, i) => item !== MENU_SEPARATOR || (i > 0 && i < items.length - 1 && items[i - 1] !== MENU_SEPARATOR),
  );
  return createPortal(
    <div
      ref={ref}
      className="palette ctx-menu terminal-menu"
      role="menu"
      aria-label={label}
      tabIndex={-1}
      style={place ? { left: place.left, top: place.top } : { left: 0, top: 0, opacity: 0 }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {shown.map((item, i) =>
        item === MENU_SEPARATOR ? (
          <div key={`sep-${i}`} className="menu-sep" role="separator" />
        ) : (
          <button
            key={`${item.label}-${i}`}
            type="button"
            role="menuitem"
            className="palette-item"
            disabled={item.disabled}
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            <span className="menu-label">{item.label}</span>
            {item.keys && <span className="menu-hint">{item.keys}</span>}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

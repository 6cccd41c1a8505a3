// The application's menu bar: one button per menu and the lists they open, fully
// usable from the keyboard (Alt mnemonics, F10, arrows, Escape) and the mouse. The
// entries come from the model each time a list opens, so titles, shortcut texts
// and disabled states are those of the commands at that moment.

import { Fragment, useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { ChevronRight } from 'lucide-react';
import { appStore } from '../../core/store';
import { service } from '../services';
import { useWindowListeners } from '../ui/useWindowListeners';
import {
  altLetter,
  menuRows,
  mnemonicMenuIndex,
  nextMenuItem,
  shownMenus,
  submenuPosition,
  type Menu,
  type MenuItemView,
} from './menuModel';
import './menu.css';

/** The label with the first occurrence of its mnemonic letter marked. */
function MnemonicLabel({ label, letter }: { label: string; letter: string }) {
  const at = label.toLowerCase().indexOf(letter);
  if (at < 0) return <>{label}</>;
  return (
    <>
      {label.slice(0, at)}
      <span className="mnemonic">{label[at]}</span>
      {label.slice(at + 1)}
    </>
  );
}

function focusEditor(): void {
  service('focusEditor')?.();
}

const itemsOf = (list: HTMLElement | null) =>
  list ? [...list.querySelectorAll<HTMLButtonElement>(':scope > .menu-item')] : [];

interface FlyoutProps {
  rows: MenuItemView[];
  depth: number;
  /** Closes every menu. */
  done: () => void;
  /** Closes this submenu (depth above 0). */
  close?: () => void;
  autoFocus: boolean;
  /** Top-level: the button it hangs from; submenu: the parent item. */
  anchor: HTMLElement | null;
}

export function MenuFlyout({ rows, depth, done, close, autoFocus, anchor }: FlyoutProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [openSub, setOpenSub] = useState<{ index: number; focus: boolean } | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number; maxHeight?: number } | null>(null);

  useLayoutEffect(() => {
    const box = anchor?.getBoundingClientRect();
    const own = ref.current;
    if (!box || !own) return;
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    if (depth === 0) {
      const left = Math.max(0, Math.min(box.left, viewport.width - own.offsetWidth - 8));
      setPlace({ left, top: box.bottom, maxHeight: Math.max(120, viewport.height - box.bottom - 8) });
    } else {
      setPlace(submenuPosition(box, { width: own.offsetWidth, height: own.offsetHeight }, viewport));
    }
  }, [anchor, depth]);

  const placed = place !== null;
  useEffect(() => {
    if (!autoFocus || !placed) return;
    // The list takes the focus once it is drawn where it belongs; a frame in which the
    // browser still refuses (the list not yet rendered) is followed by another try.
    let frame = 0;
    let tries = 0;
    const attempt = () => {
      const first = nextMenuItem(rows, -1, 1);
      const button = first >= 0 ? buttonAt(first) : null;
      if (!button) return;
      button.focus();
      if (document.activeElement !== button && ++tries < 20) frame = requestAnimationFrame(attempt);
    };
    frame = requestAnimationFrame(attempt);
    return () => cancelAnimationFrame(frame);
    // Only when the list first appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [autoFocus, placed]);

  const buttonAt = (rowIndex: number): HTMLButtonElement | null =>
    ref.current?.querySelector<HTMLButtonElement>(`:scope > .menu-item[data-row="${rowIndex}"]`) ?? null;

  const focusedRow = (): number => {
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || active.parentElement !== ref.current) return -1;
    return Number(active.dataset.row ?? -1);
  };

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    // Keys of a submenu's own list are handled there.
    if (e.target instanceof HTMLElement && e.target.parentElement !== ref.current) return;
    const at = focusedRow();
    const row = at >= 0 ? rows[at] : undefined;
    let next: number | null = null;
    if (e.key === 'ArrowDown') next = nextMenuItem(rows, at, 1);
    else if (e.key === 'ArrowUp') next = nextMenuItem(rows, at, -1);
    else if (e.key === 'Home') next = nextMenuItem(rows, -1, 1);
    else if (e.key === 'End') next = nextMenuItem(rows, -1, -1);
    else if ((e.key === 'ArrowRight' || e.key === 'Enter' || e.key === ' ') && row?.kind === 'submenu' && !row.disabled) {
      setOpenSub({ index: at, focus: true });
    } else if (e.key === 'ArrowLeft' && depth > 0) {
      close?.();
    } else return;
    e.preventDefault();
    e.stopPropagation();
    if (next !== null && next >= 0) {
      buttonAt(next)?.focus();
      if (openSub && openSub.index !== next) setOpenSub(null);
    }
  };

  return (
    <div
      ref={ref}
      className={`menu-flyout${depth > 0 ? ' submenu' : ''}`}
      role="menu"
      style={place ? { left: place.left, top: place.top, maxHeight: place.maxHeight } : { visibility: 'hidden', left: 0, top: 0 }}
      onKeyDown={onKeyDown}
      onScroll={() => openSub && setOpenSub(null)}
    >
      {rows.map((row, i) => {
        if (row.kind === 'separator') return <div key={`sep-${i}`} className="menu-sep" role="separator" />;
        const isOpen = openSub?.index === i;
        return (
          <Fragment key={`${row.label}-${i}`}>
            <button
              type="button"
              role="menuitem"
              data-row={i}
              className={`menu-item${row.disabled ? ' disabled' : ''}${isOpen ? ' open' : ''}`}
              aria-disabled={row.disabled || undefined}
              aria-haspopup={row.kind === 'submenu' ? 'menu' : undefined}
              aria-expanded={row.kind === 'submenu' ? isOpen : undefined}
              tabIndex={-1}
              onMouseEnter={() => {
                if (row.kind === 'submenu') {
                  if (!row.disabled && !isOpen) setOpenSub({ index: i, focus: false });
                } else if (openSub) setOpenSub(null);
              }}
              onClick={() => {
                if (row.disabled) return;
                if (row.kind === 'submenu') {
                  setOpenSub({ index: i, focus: true });
                  return;
                }
                done();
                focusEditor();
                void row.run();
              }}
            >
              <span className="menu-label">
                {row.label}
                {row.sub !== undefined && row.sub !== '' && <span className="menu-sub">{row.sub}</span>}
              </span>
              {row.kind === 'item' ? (
                <span className="menu-keys">{row.keys}</span>
              ) : (
                <ChevronRight size={14} className="menu-arrow" aria-hidden="true" />
              )}
            </button>
            {isOpen && row.kind === 'submenu' && (
              <MenuFlyout
                rows={row.entries()}
                depth={depth + 1}
                done={done}
                close={() => {
                  setOpenSub(null);
                  buttonAt(i)?.focus();
                }}
                autoFocus={openSub.focus}
                anchor={buttonAt(i)}
              />
            )}
          </Fragment>
        );
      })}
    </div>
  );
}

interface OpenMenu {
  index: number;
  /** Opened from the keyboard: its first enabled item takes the focus. */
  keyboard: boolean;
}

function useShells(): ReadonlyArray<{ id: string; name: string }> {
  const [shells, setShells] = useState<ReadonlyArray<{ id: string; name: string }>>([]);
  useEffect(() => {
    let alive = true;
    service('availableShells')?.()
      .then((list) => alive && setShells(list))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);
  return shells;
}

export function MenuBar({ inline = false, overlay = false }: { inline?: boolean; overlay?: boolean }) {
  const [open, setOpen] = useState<OpenMenu | null>(null);
  const [mnemonics, setMnemonics] = useState(false);
  const bar = useRef<HTMLDivElement>(null);
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  const shells = useShells();
  // Redraws on the changes that alter titles and disabled states.
  appStore((s) => s.activeId);
  appStore((s) => s.docs.length);
  appStore((s) => s.recording);
  appStore((s) => s.macroPlaying);
  appStore((s) => s.macroPaused);
  appStore((s) => s.macros.length);
  appStore((s) => s.activeScriptId);
  const menus: Menu[] = shownMenus({ shells });
  const menusRef = useRef(menus);
  menusRef.current = menus;
  const openRef = useRef(open);
  openRef.current = open;

  const closeAll = useCallback(() => setOpen(null), []);
  const toggleFirst = useCallback(() => {
    setOpen((o) => (o ? null : { index: 0, keyboard: true }));
  }, []);

  // Alt alone, F10 and Alt+letter open menus; Alt held shows the mnemonics.
  useEffect(() => {
    let altAlone = false;
    const onKeyDown = (e: KeyboardEvent) => {
      const dialog = appStore.getState().dialog !== null;
      if (dialog) {
        altAlone = false;
        setMnemonics(false);
        return;
      }
      if (e.key === 'Alt') {
        altAlone = !e.ctrlKey && !e.shiftKey && !e.metaKey;
        if (altAlone) setMnemonics(true);
        return;
      }
      altAlone = false;
      if (e.key === 'F10' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
        e.preventDefault();
        toggleFirst();
        return;
      }
      const letter = altLetter(e);
      if (letter === null || e.defaultPrevented) return;
      if (e.target instanceof Element && e.target.closest('.terminal-view')) return;
      const index = mnemonicMenuIndex(menusRef.current, letter);
      if (index < 0) return;
      e.preventDefault();
      e.stopPropagation();
      setMnemonics(false);
      setOpen({ index, keyboard: true });
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key !== 'Alt') return;
      setMnemonics(false);
      if (altAlone && appStore.getState().dialog === null) {
        e.preventDefault();
        toggleFirst();
      }
      altAlone = false;
    };
    const onBlur = () => {
      altAlone = false;
      setMnemonics(false);
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('blur', onBlur);
    };
  }, [toggleFirst]);

  // While a menu is open: Escape, switching menus, and a press outside.
  const inList = () => document.activeElement?.closest('.menu-flyout') ?? null;
  const onOpenKey = (e: KeyboardEvent) => {
    const n = menusRef.current.length;
    const current = openRef.current;
    if (!current || n === 0) return;
    const list = inList();
    const focused = document.activeElement;
    if (e.key === 'Escape') {
      setOpen(null);
      focusEditor();
    } else if (e.key === 'ArrowRight') {
      if (focused instanceof HTMLElement && focused.getAttribute('aria-haspopup') === 'menu' && list) return;
      setOpen({ index: (current.index + 1) % n, keyboard: true });
    } else if (e.key === 'ArrowLeft') {
      if (list?.classList.contains('submenu')) return;
      setOpen({ index: (current.index - 1 + n) % n, keyboard: true });
    } else if (!list && ['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) {
      const top = document.querySelector<HTMLElement>('.menubar .menu-flyout:not(.submenu)');
      const items = itemsOf(top).filter((b) => !b.classList.contains('disabled'));
      const target = e.key === 'ArrowDown' || e.key === 'Home' ? items[0] : items[items.length - 1];
      target?.focus();
    } else if (e.key === 'Tab' && list) {
      // Tab never leaves an open list.
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };
  useWindowListeners(open !== null, {
    keydown: onOpenKey,
    mousedown: (e) => {
      if (e.target instanceof Node && bar.current?.contains(e.target)) return;
      setOpen(null);
    },
  });

  if (overlay && !open) return null;
  const classes = ['menubar', inline ? 'inline' : '', overlay ? 'overlay overlay-bar' : '', mnemonics ? 'show-mnemonics' : '']
    .filter(Boolean)
    .join(' ');
  const openMenu = open && open.index < menus.length ? menus[open.index] : null;
  return (
    <div ref={bar} className={classes} role="menubar" aria-label="Application menu">
      {menus.map((menu, i) => (
        <button
          key={menu.label}
          ref={(el) => {
            buttons.current[i] = el;
          }}
          type="button"
          role="menuitem"
          className={`menu-btn${open?.index === i ? ' open' : ''}`}
          aria-haspopup="menu"
          aria-expanded={open?.index === i}
          aria-keyshortcuts={`Alt+${menu.mnemonic.toUpperCase()}`}
          onMouseDown={(e) => {
            e.preventDefault();
            setOpen((o) => (o?.index === i ? null : { index: i, keyboard: false }));
          }}
          onMouseEnter={() => {
            if (openRef.current && openRef.current.index !== i) setOpen({ index: i, keyboard: false });
          }}
        >
          <MnemonicLabel label={menu.label} letter={menu.mnemonic} />
        </button>
      ))}
      {openMenu && open && (
        <MenuFlyout
          key={`${open.index}`}
          rows={menuRows(openMenu.items())}
          depth={0}
          done={closeAll}
          autoFocus={open.keyboard}
          anchor={buttons.current[open.index] ?? null}
        />
      )}
    </div>
  );
}

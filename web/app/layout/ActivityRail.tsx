// The activity rail: a button per side panel, the Terminal button, and the theme menu
// at its foot above Settings.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import {
  Braces,
  Check,
  Clapperboard,
  Contrast,
  FileCodeCorner,
  FolderTree,
  GitBranch,
  Monitor,
  Moon,
  Search,
  Send,
  Settings,
  SquareTerminal,
  Sun,
  SunMoon,
  type LucideIcon,
} from 'lucide-react';
import { useShallow } from 'zustand/react/shallow';
import { appStore } from '../../core/store';
import { THEME_COMMANDS, THEMES, type ThemeId } from '../../settings';
import { getCommand, keyLabel, runCommand } from '../commands';
import { isPanelShown, isPinned, PANELS, togglePanel } from '../panels';
import type { PanelId } from './state';

export const PANEL_ICONS: Readonly<Record<PanelId, LucideIcon>> = {
  search: Search,
  explorer: FolderTree,
  git: GitBranch,
  json: Braces,
  scripts: FileCodeCorner,
  macros: Clapperboard,
  api: Send,
  settings: Settings,
};

const THEME_ICONS: Readonly<Record<ThemeId, LucideIcon>> = { system: Monitor, light: Sun, grey: Contrast, dark: Moon };

function PanelButton({ id }: { id: PanelId }) {
  // The rail redraws only when one of the panel keys changes.
  const [shown, pinned] = appStore(useShallow((s) => [isPanelShown(s, id), isPinned(s, id)]));
  const { title } = PANELS[id];
  const Icon = PANEL_ICONS[id];
  return (
    <button
      type="button"
      className={`rail-btn panel-${id}${shown ? ' open' : ''}`}
      aria-label={`${title} Panel`}
      aria-pressed={shown}
      data-tip={`${title} Panel`}
      onClick={() => togglePanel(id)}
    >
      <Icon size={19} strokeWidth={1.8} aria-hidden="true" />
      {pinned && <span className="rail-pin-dot" aria-hidden="true" />}
    </button>
  );
}

export function TerminalRailButton() {
  const open = appStore((s) => s.bottomVisible && s.bottomTab === 'terminal');
  // The tooltip follows the key bound to terminal.toggle now, also after a rebinding.
  appStore((s) => s.settings.keybindings);
  const keys = getCommand('terminal.toggle')?.keys;
  const tip = keys ? `Terminal (${keyLabel(keys)})` : 'Terminal';
  return (
    <button
      type="button"
      className={`rail-btn panel-terminal${open ? ' open' : ''}`}
      aria-label="Terminal"
      aria-pressed={open}
      data-tip={tip}
      onClick={() => void runCommand(open ? 'view.togglePanel' : 'terminal.toggle')}
    >
      <SquareTerminal size={19} strokeWidth={1.8} aria-hidden="true" />
    </button>
  );
}

const MENU_WIDTH = 172;

function ThemeMenu({
  anchor,
  onClose,
}: {
  anchor: HTMLButtonElement | null;
  onClose: (focusButton: boolean) => void;
}) {
  const theme = appStore((s) => s.settings.theme);
  const ref = useRef<HTMLDivElement>(null);
  const box = anchor?.getBoundingClientRect();
  const left = box ? box.right + 6 : 40 + 6;
  const bottom = Math.max(4, window.innerHeight - (box ? box.bottom : 0));

  useLayoutEffect(() => {
    ref.current?.querySelector<HTMLElement>('.palette-item.current')?.focus();
  }, []);

  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node;
      if (ref.current?.contains(t) || anchor?.contains(t)) return;
      onClose(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onClose(true);
    };
    const onAway = () => onClose(false);
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onAway);
    window.addEventListener('resize', onAway);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onAway);
      window.removeEventListener('resize', onAway);
    };
  }, [anchor, onClose]);

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const items = Array.from(ref.current?.querySelectorAll<HTMLElement>('.palette-item') ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (e.key === 'ArrowDown') next = (at + 1) % items.length;
    else if (e.key === 'ArrowUp') next = (at - 1 + items.length) % items.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = items.length - 1;
    else if (e.key === 'Tab') {
      e.preventDefault();
      e.stopPropagation();
      onClose(true);
      return;
    }
    if (next === null) return;
    e.preventDefault();
    e.stopPropagation();
    items[next]?.focus();
  };

  return createPortal(
    <div
      ref={ref}
      className="palette ctx-menu theme-menu"
      role="menu"
      aria-label="Theme"
      style={{ left, bottom, width: MENU_WIDTH }}
      onMouseDown={(e) => e.stopPropagation()}
      onKeyDown={onKeyDown}
    >
      {THEMES.map(({ id, name }) => {
        const Icon = THEME_ICONS[id];
        const current = id === theme;
        return (
          <button
            key={id}
            type="button"
            role="menuitemradio"
            aria-checked={current}
            className={`palette-item${current ? ' current' : ''}`}
            onClick={() => {
              onClose(true);
              void runCommand(THEME_COMMANDS[id]);
            }}
          >
            <Icon size={14} aria-hidden="true" />
            <span className="menu-label">{name}</span>
            {current && <Check size={14} aria-hidden="true" className="menu-check" />}
          </button>
        );
      })}
    </div>,
    document.body,
  );
}

export function ThemeMenuButton() {
  const theme = appStore((s) => s.settings.theme);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const name = THEMES.find((t) => t.id === theme)?.name ?? '';
  const close = useRef((focusButton: boolean) => {
    setOpen(false);
    if (focusButton) button.current?.focus();
  }).current;
  return (
    <>
      <button
        ref={button}
        type="button"
        className={`rail-btn rail-theme${open ? ' open' : ''}`}
        aria-label={`Theme: ${name}`}
        aria-haspopup="menu"
        aria-expanded={open}
        data-tip={open ? undefined : `Theme: ${name}`}
        onMouseDown={(e) => e.stopPropagation()}
        onClick={() => setOpen((o) => !o)}
      >
        <SunMoon size={19} strokeWidth={1.8} aria-hidden="true" />
      </button>
      {open && <ThemeMenu anchor={button.current} onClose={close} />}
    </>
  );
}

export function ActivityRail() {
  return (
    <nav className="sidebar-rail" aria-label="Panels">
      {(['search', 'explorer', 'git', 'json', 'scripts', 'macros'] as const).map((id) => (
        <PanelButton key={id} id={id} />
      ))}
      <TerminalRailButton />
      <PanelButton id="api" />
      <div className="rail-space" />
      <ThemeMenuButton />
      <PanelButton id="settings" />
    </nav>
  );
}

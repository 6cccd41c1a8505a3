// The self-drawn title bar: the brand button, the tabs, the menu bar when it sits in
// the title bar, and the window buttons. Its empty parts move the window (the shell's
// drag-region mark) and a double-click there toggles maximize, once. It also keeps
// the native window's title in step with the active document.

import { useEffect, useState, type MouseEvent } from 'react';
import { Minus, Square, X } from 'lucide-react';
import { appWindow, DRAG_REGION_ATTRIBUTE } from '../../core/shell';
import { appStore } from '../../core/store';
import { anyPanelShown, toggleAllPanels } from '../panels';
import { view } from '../services';
import { BrandIcon } from './BrandIcon';
import { TabStrip } from './TabStrip';

const drag = { [DRAG_REGION_ATTRIBUTE]: '' };

/** The window title for the active document: "● name — Ombrix" when unsaved, "Ombrix" without one. */
export function windowTitle(doc: { name: string; dirty: boolean } | undefined): string {
  if (!doc) return 'Ombrix';
  return `${doc.dirty ? '● ' : ''}${doc.name} — Ombrix`;
}

function ignore(): void {}

/** Sets the native title after every change of the tabs or the active tab. */
function useWindowTitle(): void {
  const docs = appStore((s) => s.docs);
  const activeId = appStore((s) => s.activeId);
  useEffect(() => {
    const doc = docs.find((d) => d.id === activeId);
    try {
      appWindow.setTitle(windowTitle(doc)).catch(ignore);
    } catch {
      // A window that cannot take a title keeps the last one.
    }
  }, [docs, activeId]);
}

function onRowDoubleClick(e: MouseEvent<HTMLElement>): void {
  if (e.target instanceof Element && e.target.closest('.tab, .win-controls, .brand, .menubar')) return;
  appWindow.toggleMaximize().catch(ignore);
}

/** The brand's title: what a click on it does, or the product's name when it does nothing. */
export function brandTitle(shown: boolean, docked: boolean): string {
  if (shown) return 'Collapse side panels';
  if (docked) return 'Show pinned panels';
  return 'Ombrix';
}

export function BrandButton() {
  const shown = appStore(anyPanelShown);
  const docked = appStore((s) => s.pinnedPanels.length > 0 || s.searchDocked);
  const title = brandTitle(shown, docked);
  return (
    <button
      type="button"
      className="brand"
      title={title}
      aria-label={title}
      onClick={() => {
        if (shown || docked) toggleAllPanels();
      }}
    >
      <BrandIcon size={20} />
    </button>
  );
}

function RestoreGlyph() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1" aria-hidden="true">
      <rect x="2.5" y="3.5" width="6" height="6" rx="1" />
      <path d="M4.5 3.5V2.5a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-1" />
    </svg>
  );
}

export function WindowControls() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let alive = true;
    const ask = () => {
      appWindow.isMaximized().then((m) => alive && setMaximized(m), ignore);
    };
    ask();
    let unlisten: (() => void) | null = null;
    appWindow.onResized(ask).then(
      (off) => (alive ? (unlisten = off) : off()),
      ignore,
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  const restore = maximized ? 'Restore' : 'Maximize';
  return (
    <div className="win-controls">
      <button type="button" className="win-btn" title="Minimize" onClick={() => appWindow.minimize().catch(ignore)}>
        <Minus size={14} strokeWidth={1.5} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="win-btn"
        title={restore}
        aria-label={restore}
        onClick={() => appWindow.toggleMaximize().catch(ignore)}
      >
        {maximized ? <RestoreGlyph /> : <Square size={11} strokeWidth={1.4} aria-hidden="true" />}
      </button>
      <button type="button" className="win-btn close" title="Close" onClick={() => appWindow.close().catch(ignore)}>
        <X size={16} strokeWidth={1.4} aria-hidden="true" />
      </button>
    </div>
  );
}

function Filler() {
  return <div className="titlebar-fill" {...drag} />;
}

export function TitleBar() {
  useWindowTitle();
  const menuInBar = appStore((s) => s.settings.menuPosition === 'titlebar');
  const hasDocs = appStore((s) => s.docs.length > 0);
  const MenuBar = view('MenuBar');
  const menu = MenuBar ? <MenuBar inline /> : null;

  if (menuInBar && hasDocs) {
    return (
      <>
        <div className="tabbar" {...drag} onDoubleClick={onRowDoubleClick}>
          <TabStrip />
          <WindowControls />
        </div>
        <div className="titlebar under-tabs" {...drag} onDoubleClick={onRowDoubleClick}>
          <BrandButton />
          {menu}
          <Filler />
        </div>
      </>
    );
  }
  if (menuInBar) {
    return (
      <div className="titlebar" {...drag} onDoubleClick={onRowDoubleClick}>
        <BrandButton />
        {menu}
        <Filler />
        <WindowControls />
      </div>
    );
  }
  return (
    <div className="titlebar" {...drag} onDoubleClick={onRowDoubleClick}>
      <BrandButton />
      <TabStrip />
      <WindowControls />
    </div>
  );
}

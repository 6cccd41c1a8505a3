// The side panels: their table, the registry through which features hand in each
// panel's content, and the layout model over the store's panel keys.
//
// A panel is hidden, floating (the one current panel opened from the rail, gone at
// the next press in the editor area), docked and shown, or docked and collapsed. It
// is docked when pinned, or, for Search alone, automatically while it holds results
// (`searchDocked`). Predicates take one store state; actions read the current state.

import type { ComponentType } from 'react';
import { bus } from '../core/bus';
import { appStore, type AppState } from '../core/store';
import { PANEL_IDS, type PanelId } from './layout/state';

export { PANEL_IDS, type PanelId };

/** What the frame shows of a panel: its title, rail icon (lucide name) and colour variable. */
export interface PanelInfo {
  id: PanelId;
  title: string;
  icon: string;
  colour: string;
}

export const PANELS: Readonly<Record<PanelId, PanelInfo>> = {
  search: { id: 'search', title: 'Search', icon: 'search', colour: '--panel-search' },
  explorer: { id: 'explorer', title: 'Explorer', icon: 'folder-tree', colour: '--panel-explorer' },
  git: { id: 'git', title: 'Source Control', icon: 'git-branch', colour: '--panel-git' },
  json: { id: 'json', title: 'JSON Tools', icon: 'braces', colour: '--panel-json' },
  scripts: { id: 'scripts', title: 'Scripts', icon: 'file-code-corner', colour: '--panel-scripts' },
  macros: { id: 'macros', title: 'Macros', icon: 'clapperboard', colour: '--panel-macros' },
  api: { id: 'api', title: 'API Requests', icon: 'send', colour: '--panel-api' },
  settings: { id: 'settings', title: 'Settings', icon: 'settings', colour: '--panel-settings' },
};

export const DEFAULT_PANEL_WIDTH = 300;
export const BOTTOM_DEFAULT_HEIGHT = 220;
export const BOTTOM_MIN_HEIGHT = 80;
export const BOTTOM_ROOM_ABOVE = 200;
export const SETTINGS_SHARE = 0.35;
/** A dragged panel is at most this share of the window's width. */
export const MAX_PANEL_SHARE = 0.6;
export const SPLIT_MIN = 0.15;
export const SPLIT_MAX = 0.85;

// ---------------------------------------------------------------------------
// Content registry

const contents = new Map<PanelId, ComponentType>();
const contentListeners = new Set<() => void>();
const docksWhen = new Map<PanelId, (s: AppState) => boolean>();

/** How a panel behaves beside its content. */
export interface PanelOptions {
  /** Whether showing the panel docks it by itself (Search while it holds results). */
  docksWhen?: (s: AppState) => boolean;
}

/** A feature hands in the content of its panel; the frame keeps it mounted for the page's life. */
export function registerPanel(id: PanelId, content: ComponentType, options: PanelOptions = {}): void {
  contents.set(id, content);
  if (options.docksWhen) docksWhen.set(id, options.docksWhen);
  else docksWhen.delete(id);
  for (const listener of [...contentListeners]) listener();
}

export function panelContent(id: PanelId): ComponentType | undefined {
  return contents.get(id);
}

/** Called whenever a panel's content is registered; answers the unsubscribe function. */
export function onPanelRegistered(listener: () => void): () => void {
  contentListeners.add(listener);
  return () => contentListeners.delete(listener);
}

// ---------------------------------------------------------------------------
// Model

type PanelState = Pick<
  AppState,
  | 'sidebarPanel'
  | 'sidebarVisible'
  | 'pinnedPanels'
  | 'pinnedHidden'
  | 'searchDocked'
  | 'panelWidths'
  | 'sidebarWidth'
>;

export function isPinned(s: PanelState, id: PanelId): boolean {
  return s.pinnedPanels.includes(id);
}

export function isAutoDocked(s: PanelState, id: PanelId): boolean {
  return id === 'search' && s.searchDocked && !isPinned(s, id);
}

export function isDocked(s: PanelState, id: PanelId): boolean {
  return isPinned(s, id) || isAutoDocked(s, id);
}

export function floatingPanel(s: PanelState): PanelId | null {
  return s.sidebarVisible && !isDocked(s, s.sidebarPanel) ? s.sidebarPanel : null;
}

export function isPanelShown(s: PanelState, id: PanelId): boolean {
  if (isDocked(s, id)) return !s.pinnedHidden;
  return floatingPanel(s) === id;
}

export function anyPanelShown(s: PanelState): boolean {
  return (!s.pinnedHidden && (s.pinnedPanels.length > 0 || s.searchDocked)) || floatingPanel(s) !== null;
}

export function minPanelWidth(id: PanelId): number {
  return id === 'search' ? 280 : 200;
}

export function panelWidth(s: PanelState, id: PanelId): number {
  const own = s.panelWidths[id];
  const width = typeof own === 'number' ? own : typeof s.sidebarWidth === 'number' ? s.sidebarWidth : DEFAULT_PANEL_WIDTH;
  return Math.max(minPanelWidth(id), width);
}

/**
 * The bottom panel's height within the window: at most the window height less 200,
 * at least 80 (the lower bound wins in a low window); 220 for a damaged value.
 */
export function clampBottomHeight(height: unknown, windowHeight: number): number {
  if (typeof height !== 'number' || !Number.isFinite(height)) return BOTTOM_DEFAULT_HEIGHT;
  return Math.round(Math.max(BOTTOM_MIN_HEIGHT, Math.min(windowHeight - BOTTOM_ROOM_ABOVE, height)));
}

/** A dragged panel width: within the panel's minimum and 0.6 of the window; the minimum wins. */
export function dragPanelWidth(id: PanelId, width: number, windowWidth: number): number {
  return Math.max(minPanelWidth(id), Math.min(MAX_PANEL_SHARE * windowWidth, width));
}

/** The split ratio within 0.15 and 0.85. */
export function clampSplitRatio(ratio: number): number {
  return Math.max(SPLIT_MIN, Math.min(SPLIT_MAX, ratio));
}

/** The Settings panel's width whenever it becomes shown: a share of the window, at least 200. */
export function settingsPanelWidth(windowWidth: number): number {
  return Math.max(200, Math.round(SETTINGS_SHARE * windowWidth));
}

function state(): AppState {
  return appStore.getState();
}

function update(patch: Partial<AppState>): void {
  state().set(patch);
}

export function showPanel(id: PanelId): void {
  const s = state();
  const patch: Partial<AppState> = { sidebarVisible: true, sidebarPanel: id, pinnedHidden: false };
  if (id === 'search' && docksWhen.get(id)?.(s)) patch.searchDocked = true;
  update(patch);
  if (id === 'search') bus.emit('search.focus');
}

/** The rail button's action. */
export function togglePanel(id: PanelId): void {
  const s = state();
  if (floatingPanel(s) === id) return update({ sidebarVisible: false });
  if (isAutoDocked(s, id) && !s.pinnedHidden) return closePanel(id);
  // A shown pinned panel is never hidden by its rail button; it takes the focus instead.
  if (isPinned(s, id) && !s.pinnedHidden) return focusPanel(id);
  showPanel(id);
}

/** Closes a panel whatever its state; a pinned panel is unpinned, an auto-docked Search undocked. */
export function closePanel(id: PanelId): void {
  const s = state();
  const current = s.sidebarPanel === id;
  if (isAutoDocked(s, id)) {
    return update(current ? { searchDocked: false, sidebarVisible: false } : { searchDocked: false });
  }
  if (isPinned(s, id)) {
    const pinnedPanels = s.pinnedPanels.filter((p) => p !== id);
    return update(current ? { pinnedPanels, sidebarVisible: false } : { pinnedPanels });
  }
  if (floatingPanel(s) === id) update({ sidebarVisible: false });
}

export function setPinned(id: PanelId, on: boolean): void {
  const s = state();
  if (on) {
    if (!isPinned(s, id)) update({ pinnedPanels: [...s.pinnedPanels, id], pinnedHidden: false });
    return;
  }
  // Unpinned, the panel stays on screen as the floating (or auto-docked) panel.
  update({ pinnedPanels: s.pinnedPanels.filter((p) => p !== id), sidebarVisible: true, sidebarPanel: id });
}

export function collapsePanels(): void {
  update({ pinnedHidden: true, sidebarVisible: false });
}

export function toggleAllPanels(): void {
  const s = state();
  if (anyPanelShown(s)) return collapsePanels();
  if (s.pinnedPanels.length > 0 || s.searchDocked) return update({ pinnedHidden: false });
  showPanel(s.sidebarPanel);
}

const FOCUSABLE = 'input, textarea, button, [tabindex="0"]';

/** Moves the keyboard focus to the first field or control in the panel, its pin and close buttons aside. */
export function focusPanel(id: PanelId): void {
  const frame = document.querySelector<HTMLElement>(`.sidebar[data-panel="${id}"]`);
  if (!frame) return;
  for (const el of frame.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (el.closest('.sidebar-pin, .sidebar-close')) continue;
    el.focus();
    return;
  }
}

const CLICKABLE = 'button, a[target], [role="button"], [role="menuitem"], input, label, select';

/**
 * Whether a press on this element closes the floating panel: "now" in the editor
 * area, the title and tab bars, the status bar and docked panels; "after-click" when
 * it lands on a control there, so that the control still acts while the panel is
 * shown; null elsewhere (the rail, the floating panel, menus, dialogs, pop-ups).
 */
export function floatCloseOn(el: Element | null): 'now' | 'after-click' | null {
  if (!el) return null;
  const inside = el.closest('.editor-area, .titlebar, .tabbar, .statusbar, .sidebar.docked');
  if (!inside) return null;
  return el.closest(CLICKABLE) ? 'after-click' : 'now';
}

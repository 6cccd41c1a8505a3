// The frame's layout: the side bar and its panels, the bottom panel and the
// command palette.

import { addSlice } from '../../core/store';

/** The side panels in the order of the activity rail. */
export const PANEL_IDS = ['search', 'explorer', 'git', 'json', 'scripts', 'macros', 'api', 'settings'] as const;

/** One side panel. */
export type PanelId = (typeof PANEL_IDS)[number];

/** One tab of the bottom panel. */
export type BottomTab = 'console' | 'problems' | 'terminal';

/** What the command palette lists. */
export type PaletteMode = 'commands' | 'files' | 'goto' | 'language' | 'encoding' | 'branch';

/** The layout keys of the store. */
export interface LayoutSlice {
  sidebarVisible: boolean;
  sidebarPanel: PanelId;
  sidebarWidth: number;
  pinnedPanels: PanelId[];
  pinnedHidden: boolean;
  searchDocked: boolean;
  panelWidths: Partial<Record<PanelId, number>>;
  bottomVisible: boolean;
  terminalPinned: boolean;
  bottomTab: BottomTab;
  bottomHeight: number;
  palette: PaletteMode | null;
}

declare module '../../core/store' {
  interface AppState extends LayoutSlice {}
}

/** Adds the store keys of the frame's layout; app/slices.ts calls it once at start. */
export function registerLayoutSlice(): void {
  addSlice<LayoutSlice>('layout', () => ({
    sidebarVisible: true,
    sidebarPanel: 'explorer',
    sidebarWidth: 300,
    pinnedPanels: [],
    pinnedHidden: false,
    searchDocked: false,
    panelWidths: {},
    bottomVisible: false,
    terminalPinned: false,
    bottomTab: 'console',
    bottomHeight: 220,
    palette: null,
  }));
}

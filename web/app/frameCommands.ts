// The commands whose behaviour is the frame's: the palette's modes, the side and
// bottom panels, the editor settings of the View menu, zoom, the theme, and the
// Help entries (update check, web pages, About).

import { appStore } from '../core/store';
import { DEFAULT_SETTINGS, type Settings, type ThemeId } from '../settings';
import { ISSUES_URL, openWeb, showAbout, WEBSITE_URL } from './about';
import { bus } from '../core/bus';
import { registerCommand, type CommandRecord } from './commands';
import { togglePanel, toggleAllPanels } from './panels';
import { service } from './services';
import type { PaletteMode, PanelId } from './layout/state';

export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 40;

/** Changes settings as the user asked: stored, applied to the editors, written to the file. */
function changeSettings(change: Partial<Settings>, applyToEditors: boolean): true {
  appStore.getState().updateSettings(change);
  if (applyToEditors) service('applyEditorSettings')?.();
  service('persistSettings')?.();
  return true;
}

function setFontSize(size: number): true {
  return changeSettings({ fontSize: Math.max(MIN_FONT_SIZE, Math.min(MAX_FONT_SIZE, size)) }, true);
}

const fontSize = () => appStore.getState().settings.fontSize;

function setTheme(theme: ThemeId): true {
  return changeSettings({ theme }, false);
}

const MIN_TAB_SIZE = 1;
const MAX_TAB_SIZE = 16;

function openPalette(mode: PaletteMode): true {
  appStore.getState().set({ palette: mode });
  return true;
}

function setTabSize(arg?: unknown): true {
  if (typeof arg === 'number' && Number.isInteger(arg) && arg >= MIN_TAB_SIZE && arg <= MAX_TAB_SIZE) {
    return changeSettings({ tabSize: arg }, true);
  }
  bus.emit('status.tabSize');
  return true;
}

const panel = (id: string, title: string, target: PanelId, keys?: string): CommandRecord => ({
  id,
  title,
  category: 'View',
  ...(keys ? { keys } : {}),
  run: () => {
    togglePanel(target);
    return true;
  },
});

/** Registers the frame's commands; the registry's key tables pick up their keys. */
export function registerFrameCommands(): void {
  const commands: CommandRecord[] = [
    { id: 'goto.line', title: 'Go to Line…', category: 'Go', keys: 'Ctrl+G', run: () => openPalette('goto') },
    { id: 'view.commandPalette', title: 'Command Palette', category: 'View', keys: 'Ctrl+Shift+P', run: () => openPalette('commands') },
    { id: 'view.commandPaletteF1', title: 'Command Palette', category: 'View', keys: 'F1', hidden: true, run: () => openPalette('commands') },
    {
      id: 'view.toggleSidebar',
      title: 'Collapse / Restore Side Panels',
      category: 'View',
      keys: 'Ctrl+B',
      run: () => {
        toggleAllPanels();
        return true;
      },
    },
    {
      id: 'view.togglePanel',
      title: 'Toggle Bottom Panel',
      category: 'View',
      keys: 'Ctrl+J',
      run: () => {
        const s = appStore.getState();
        s.set({ bottomVisible: !s.bottomVisible });
        return true;
      },
    },
    panel('view.explorer', 'Show Explorer', 'explorer', 'Ctrl+Shift+E'),
    panel('view.json', 'Show JSON Tools', 'json', 'Ctrl+Shift+J'),
    panel('view.macros', 'Show Macros', 'macros'),
    panel('view.scripts', 'Show Scripts', 'scripts'),
    panel('view.settings', 'Settings', 'settings', 'Ctrl+,'),
    { id: 'view.setTabSize', title: 'Change Tab Size…', category: 'View', run: setTabSize },
    {
      id: 'view.toggleWrap',
      title: 'Toggle Word Wrap',
      category: 'View',
      keys: 'Alt+Z',
      run: () => changeSettings({ wordWrap: !appStore.getState().settings.wordWrap }, true),
    },
    {
      id: 'view.toggleWhitespace',
      title: 'Toggle Render Whitespace',
      category: 'View',
      run: () => changeSettings({ renderWhitespace: !appStore.getState().settings.renderWhitespace }, true),
    },
    { id: 'view.zoomIn', title: 'Zoom In', category: 'View', keys: 'Ctrl+=', run: () => setFontSize(fontSize() + 1) },
    {
      id: 'view.zoomInPlus',
      title: 'Zoom In',
      category: 'View',
      keys: 'Ctrl+Plus',
      hidden: true,
      run: () => setFontSize(fontSize() + 1),
    },
    { id: 'view.zoomOut', title: 'Zoom Out', category: 'View', keys: 'Ctrl+-', run: () => setFontSize(fontSize() - 1) },
    {
      id: 'view.zoomReset',
      title: 'Reset Zoom',
      category: 'View',
      keys: 'Ctrl+0',
      run: () => setFontSize(DEFAULT_SETTINGS.fontSize),
    },
    {
      id: 'view.toggleTheme',
      title: 'Toggle Light/Dark Theme',
      category: 'View',
      // What the page shows now decides, also for "system" on a dark system.
      run: () => setTheme(document.documentElement.getAttribute('data-theme') === 'dark' ? 'light' : 'dark'),
    },
    { id: 'view.themeSystem', title: 'Theme: System', category: 'View', run: () => setTheme('system') },
    { id: 'view.themeLight', title: 'Theme: Light', category: 'View', run: () => setTheme('light') },
    { id: 'view.themeGrey', title: 'Theme: Grey', category: 'View', run: () => setTheme('grey') },
    { id: 'view.themeDark', title: 'Theme: Dark', category: 'View', run: () => setTheme('dark') },
    {
      id: 'help.checkUpdates',
      title: 'Check for Updates…',
      category: 'Help',
      run: async () => {
        const { checkForUpdates } = await import('./updater');
        void checkForUpdates(false);
        return true;
      },
    },
    { id: 'help.website', title: 'Ombrix Website', category: 'Help', run: () => void openWeb(WEBSITE_URL) },
    { id: 'help.reportIssue', title: 'Report a Problem…', category: 'Help', run: () => void openWeb(ISSUES_URL) },
    { id: 'help.about', title: 'About Ombrix', category: 'Help', run: () => void showAbout() },
  ];
  for (const command of commands) registerCommand(command);
}

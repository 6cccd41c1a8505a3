// What the menu bar offers, as one declarative model: each entry names a command of
// the registry, so titles, shortcut texts and availability always come from the
// commands themselves. A menu's entries are computed each time it opens. Entries
// naming commands that are not registered (their feature is not part of the build)
// are left out, and so is a menu left with nothing to offer.

import { baseName, dirName, uniquePaths } from '../../core/paths';
import { appStore } from '../../core/store';
import { activeDoc } from '../../files';
import { THEME_COMMANDS, THEMES } from '../../settings';
import { displayKeys, getCommand, isEnabled, runCommand } from '../commands';
import { service } from '../services';

export const SEPARATOR = '-' as const;

export interface CommandEntry {
  cmd: string;
  label?: string;
  keys?: string;
  disabled?: boolean;
}

export interface SubmenuEntry {
  label: string;
  submenu: () => MenuEntry[];
  sub?: string;
}

export interface PlainEntry {
  label: string;
  run: () => unknown;
  sub?: string;
  disabled?: boolean;
}

export type MenuEntry = CommandEntry | SubmenuEntry | PlainEntry | typeof SEPARATOR;

export interface Menu {
  label: string;
  mnemonic: string;
  items: () => MenuEntry[];
}

/** One drawn row of a menu. */
export type MenuItemView =
  | { kind: 'separator' }
  | { kind: 'item'; label: string; keys: string; sub?: string; disabled: boolean; run: () => unknown }
  | { kind: 'submenu'; label: string; sub?: string; disabled: boolean; entries: () => MenuItemView[] };

/** What the dynamic entries read besides the store. */
export interface MenuContext {
  /** The shells a new terminal can start, each {id, name}. */
  shells: ReadonlyArray<{ id: string; name: string }>;
}

const TITLE_PREFIX = /^(JSON|Macro|Script|Large File): /;

/** The title without a leading "JSON: ", "Macro: ", "Script: " or "Large File: ". */
export function stripTitlePrefix(title: string): string {
  return title.replace(TITLE_PREFIX, '');
}

export const RECENT_FILES_SHOWN = 12;
export const RECENT_FOLDERS_SHOWN = 10;

export const MENU_LANGUAGES = [
  'JavaScript', 'TypeScript', 'JSX', 'TSX', 'JSON', 'HTML', 'CSS', 'SCSS', 'XML', 'Markdown', 'YAML', 'TOML',
  'Rust', 'Python', 'Go', 'C', 'C++', 'C#', 'Java', 'SQL', 'Shell', 'PowerShell', 'Plain Text',
] as const;

const c = (cmd: string, label?: string, extra: Partial<CommandEntry> = {}): CommandEntry => ({ cmd, ...(label ? { label } : {}), ...extra });
const sub = (label: string, submenu: () => MenuEntry[]): SubmenuEntry => ({ label, submenu });
const S = SEPARATOR;

const activeReadonly = () => activeDoc(appStore.getState())?.readonly === true;

/** The Macros menu: its commands, then one submenu per macro of the list. */
export function macrosMenu(): MenuEntry[] {
  const s = appStore.getState();
  const head: MenuEntry[] = [
    c('macro.panel', 'Open Macros'), c('macro.toggleRecord'),
    SEPARATOR,
    c('macro.playLast'), c('macro.playToEnd'), c('macro.pause'), c('macro.stop'),
    SEPARATOR,
  ];
  if (s.macros.length === 0) return [...head, { label: 'No macros yet — record one', run: () => undefined, disabled: true }];
  const reason = s.recording ? 'recording' : s.macroPlaying ? 'already playing' : activeDoc(s)?.kind !== 'text' ? 'open a text document' : null;
  return [
    ...head,
    ...s.macros.map(
      (m): SubmenuEntry => ({
        label: m.name,
        sub: `${m.steps.length.toLocaleString()} step${m.steps.length === 1 ? '' : 's'}`,
        submenu: () => [
          { label: 'Play', sub: reason ?? undefined, disabled: reason !== null, run: () => runCommand('macro.play', { id: m.id }) },
          { label: 'Play Until End of File', disabled: reason !== null, run: () => runCommand('macro.play', { id: m.id, toEnd: true }) },
          { label: 'Edit', run: () => runCommand('macro.edit', m.id) },
        ],
      }),
    ),
  ];
}

export function recentFilesMenu(): MenuEntry[] {
  const files = appStore.getState().recentFiles;
  if (files.length === 0) return [{ label: 'No recent files', run: () => undefined, disabled: true }];
  const entries: MenuEntry[] = uniquePaths(files)
    .slice(0, RECENT_FILES_SHOWN)
    .map((path) => ({ label: baseName(path) || path, sub: dirName(path), run: () => runCommand('file.openRecent', path) }));
  return [...entries, S, c('file.clearRecent')];
}

export function recentFoldersMenu(): MenuEntry[] {
  const folders = appStore.getState().recentFolders;
  if (folders.length === 0) return [{ label: 'No recent folders', run: () => undefined, disabled: true }];
  const entries: MenuEntry[] = folders
    .slice(0, RECENT_FOLDERS_SHOWN)
    .map((path) => ({ label: path, run: () => runCommand('file.openRecentFolder', path) }));
  return [...entries, S, c('file.clearRecentFolders')];
}

export function languageMenu(): MenuEntry[] {
  const doc = activeDoc(appStore.getState());
  const text = doc?.kind === 'text';
  const known = new Set(service('languageNames')?.() ?? []);
  const names = MENU_LANGUAGES.filter((name) => name === 'Plain Text' || known.has(name));
  return [
    c('code.detectLanguage'),
    S,
    ...names.map((name) => ({
      label: `${text && doc.language === name ? '• ' : ''}${name}`,
      disabled: !text,
      run: () => runCommand('code.setLanguage', name),
    })),
    S,
    c('code.setLanguage', 'All languages…'),
  ];
}

export function themeMenu(): MenuEntry[] {
  const theme = appStore.getState().settings.theme;
  return THEMES.map((t) => c(THEME_COMMANDS[t.id], `${t.id === theme ? '• ' : ''}${t.name}`));
}

function toolsMenu(context: MenuContext): MenuEntry[] {
  const entries: MenuEntry[] = [c('terminal.toggle'), c('terminal.new')];
  if (context.shells.length > 1) {
    entries.push(
      sub('New Terminal With', () =>
        context.shells.map((shell) => ({ label: shell.name, run: () => runCommand('terminal.new', { shell: shell.id }) })),
      ),
    );
  }
  entries.push(
    c('terminal.newTab'), c('terminal.split'), c('terminal.kill'), c('terminal.pin'),
    S,
    c('terminal.runSelection'), c('terminal.runFile'), c('terminal.cdToFile'),
    S,
    c('view.settings', 'Settings'), c('view.shortcuts'),
  );
  return entries;
}

/** The twelve menus in their order. */
export function menuModel(context: MenuContext): Menu[] {
  return [
    {
      label: 'File',
      mnemonic: 'f',
      items: () => [
        c('file.new'), c('file.open'), c('file.openFolder'), c('file.closeFolder'), c('file.trustFolder'),
        sub('Open Recent File', recentFilesMenu), sub('Open Recent Folder', recentFoldersMenu), c('file.quickOpen'),
        S,
        c('file.save'), c('file.saveAs'), c('file.saveAll'), c('file.revert'), c('file.reopenWithEncoding'),
        S,
        sub('Compare', () => [
          c('compare.files'), c('compare.activeWith'), c('compare.withSaved'), c('compare.withClipboard'),
          S,
          c('compare.selectForCompare'), c('compare.withSelected'),
        ]),
        S,
        c('file.showInOmbrixExplorer'), c('file.showInWindowsExplorer'),
        S,
        c('file.close'), c('file.closeOthers'), c('file.closeAll'), c('file.reopenClosedTab'),
        S,
        c('app.exit'),
      ],
    },
    {
      label: 'Edit',
      mnemonic: 'e',
      items: () => [
        c('edit.undo'), c('edit.redo'),
        S,
        c('edit.cut', undefined, { keys: 'Ctrl+X', disabled: activeReadonly() }),
        c('edit.copy', undefined, { keys: 'Ctrl+C' }),
        c('edit.paste', undefined, { keys: 'Ctrl+V', disabled: activeReadonly() }),
        S,
        c('edit.selectAll'),
        S,
        sub('Line', () => [c('edit.duplicateLine'), c('edit.duplicateLineUp'), c('edit.deleteLine'), S, c('edit.moveLineUp'), c('edit.moveLineDown')]),
        sub('Lines', () => [
          c('code.sortAsc'), c('code.sortDesc'), c('code.reverseLines'),
          S,
          c('code.dedupe'), c('code.removeBlank', 'Delete Blank Lines'), c('code.removeEmpty', 'Delete Empty Lines'), c('code.trimTrailing'),
          S,
          c('code.joinLines'), c('edit.numberLines'),
        ]),
        sub('Transform', () => [c('edit.upper'), c('edit.lower'), c('code.titleCase'), S, c('edit.quoteSelections')]),
        S,
        c('edit.indent'), c('edit.outdent'),
      ],
    },
    {
      label: 'Code',
      mnemonic: 'o',
      items: () => [
        c('code.format'), sub('Language', languageMenu),
        S,
        c('edit.toggleComment'), c('code.toggleBlockComment'),
        S,
        c('code.fold'), c('code.unfold'), c('code.foldAll'), c('code.unfoldAll'),
        S,
        sub('Indentation', () => [c('code.indentToSpaces'), c('code.indentToTabs')]),
      ],
    },
    {
      label: 'Selection',
      mnemonic: 's',
      items: () => [
        c('selection.addCursorAbove'), c('selection.addCursorBelow'),
        S,
        c('selection.toggleColumnMode'), c('selection.blockToCursors'),
        S,
        c('edit.selectNextOccurrence'), c('edit.selectAllOccurrences'), c('edit.selectAllMatches'),
      ],
    },
    {
      label: 'Find',
      mnemonic: 'n',
      items: () => [
        c('find.open'), c('find.replace'), c('find.next'), c('find.prev'), c('find.toggleInSelection'),
        S,
        c('find.inFiles'), c('find.replaceInFiles'), c('find.undoReplaceInFiles'),
        S,
        c('goto.line'), c('code.gotoBracket'),
      ],
    },
    {
      label: 'View',
      mnemonic: 'v',
      items: () => [
        c('view.commandPalette'),
        S,
        sub('Panels', () => [
          c('view.explorer', 'Explorer'), c('find.inFiles', 'Search'), c('view.json', 'JSON Tools'), c('view.macros', 'Macros'),
          c('view.scripts', 'Scripts'), c('view.api', 'API Requests'), c('view.settings', 'Settings'),
        ]),
        c('view.toggleSidebar'), c('view.togglePanel'),
        S,
        c('view.splitEditor'), c('view.focusLeftPane'), c('view.focusRightPane'),
        S,
        c('view.toggleWrap'), c('view.toggleWhitespace'), sub('Theme', themeMenu), c('view.toggleTheme'), c('view.toggleTabFocus'),
        S,
        c('view.zoomIn'), c('view.zoomOut'), c('view.zoomReset'),
        S,
        c('file.nextTab'), c('file.prevTab'),
      ],
    },
    {
      label: 'Git',
      mnemonic: 'g',
      items: () => [
        c('git.showPanel'), c('git.graph'), c('git.refresh'),
        S,
        c('git.compareWithHead'), c('git.compareWithBranch'), c('git.fileHistory'), c('git.toggleBlame'),
        S,
        c('git.nextChange'), c('git.prevChange'), c('git.peekChange'), c('git.revertChange'),
        S,
        sub('Conflicts', () => [
          c('git.nextConflict'), c('git.prevConflict'),
          S,
          c('git.acceptCurrent'), c('git.acceptIncoming'), c('git.acceptBoth'),
          S,
          c('git.acceptAllCurrent'), c('git.acceptAllIncoming'),
          S,
          c('git.openMergeView'), c('git.completeMergeView'), c('git.cancelMergeView'),
        ]),
        S,
        c('git.stageFile'), c('git.unstageFile'),
        sub('Stage Part of a File', () => [
          c('git.stageChange'), c('git.unstageChange'), c('git.discardChange'),
          S,
          c('git.stageLines'), c('git.unstageLines'), c('git.discardLines'),
        ]),
        sub('Stash', () => [c('git.stash'), c('git.stashApply'), c('git.stashPop'), c('git.stashDrop'), S, c('git.showStashes')]),
        S,
        c('git.switchBranch'), c('git.mergeBranch'), c('git.rebaseBranch'),
        sub('Branches and Tags', () => [
          c('git.renameBranch'), c('git.deleteBranch'), c('git.setUpstream'), c('git.pushBranch'), c('git.deleteRemoteBranch'),
          S,
          c('git.deleteTag'), c('git.pushTag'),
        ]),
        sub('Edit History', () => [c('git.undoLastCommit'), c('git.editHistory')]),
        S,
        c('git.fetch'), c('git.pull'), c('git.push'), c('git.forcePush'), c('git.addRemote'),
      ],
    },
    {
      label: 'JSON',
      mnemonic: 'j',
      items: () => [
        c('json.format', 'Format / Pretty-print'), c('json.minify', 'Minify'), c('json.validate', 'Validate'),
        S,
        c('view.json', 'JSON Tools Panel'),
        S,
        c('json.toCsv', 'Convert JSON → CSV'), c('json.fromCsv', 'Convert CSV → JSON'), c('json.copyKeys', 'Copy Top-level Keys'),
        S,
        c('json.copyPath', 'Copy Path at Cursor (dot)'), c('json.copyJsonPath', 'Copy JSONPath at Cursor'),
        c('json.copyPointer', 'Copy JSON Pointer at Cursor'), c('json.copyBracket', 'Copy Bracket Path at Cursor'),
        c('json.copyValue', 'Copy Value at Cursor'),
      ],
    },
    { label: 'Scripts', mnemonic: 'i', items: () => [c('script.panel', 'Scripts'), c('script.new'), S, c('script.runActive')] },
    { label: 'Macros', mnemonic: 'm', items: macrosMenu },
    { label: 'Tools', mnemonic: 't', items: () => toolsMenu(context) },
    {
      label: 'Help',
      mnemonic: 'h',
      items: () => [
        c('view.commandPalette', 'All Commands and Shortcuts'), c('view.shortcuts', 'Change Keyboard Shortcuts…'), c('help.scriptApi'),
        S,
        c('help.website'), c('help.reportIssue'),
        S,
        c('help.checkUpdates', 'Check for Updates…'), c('help.about', 'About Ombrix'),
      ],
    },
  ];
}

/** Separators only between drawn rows: none first, last or doubled. */
function tidy(rows: MenuItemView[]): MenuItemView[] {
  const out: MenuItemView[] = [];
  for (const row of rows) {
    if (row.kind === 'separator' && (out.length === 0 || out[out.length - 1].kind === 'separator')) continue;
    out.push(row);
  }
  while (out.length > 0 && out[out.length - 1].kind === 'separator') out.pop();
  return out;
}

/** What one entry draws as, or null when it draws nothing (its command is not registered). */
export function menuItemView(entry: MenuEntry): MenuItemView | null {
  if (entry === SEPARATOR) return { kind: 'separator' };
  if ('cmd' in entry) {
    const command = getCommand(entry.cmd);
    if (!command) return null;
    return {
      kind: 'item',
      label: entry.label ?? stripTitlePrefix(command.dynamicTitle?.() ?? command.title),
      keys: entry.keys ?? (command.keys ? displayKeys(command.keys) : ''),
      disabled: entry.disabled === true || !isEnabled(command),
      run: () => runCommand(entry.cmd),
    };
  }
  if ('submenu' in entry) {
    const rows = menuRows(entry.submenu());
    if (rows.length === 0) return null;
    const view: MenuItemView = {
      kind: 'submenu',
      label: entry.label,
      disabled: rows.every((r) => r.kind === 'separator' || r.disabled),
      entries: () => menuRows(entry.submenu()),
    };
    if (entry.sub !== undefined) view.sub = entry.sub;
    return view;
  }
  const view: MenuItemView = { kind: 'item', label: entry.label, keys: '', disabled: entry.disabled === true, run: entry.run };
  if (entry.sub !== undefined) view.sub = entry.sub;
  return view;
}

/** The rows a list of entries draws. */
export function menuRows(entries: readonly MenuEntry[]): MenuItemView[] {
  return tidy(entries.map(menuItemView).filter((v): v is MenuItemView => v !== null));
}

/** The menus with something to offer, in order. */
export function shownMenus(context: MenuContext): Menu[] {
  return menuModel(context).filter((menu) => menuRows(menu.items()).length > 0);
}

/** The menu whose mnemonic the letter is, or -1. */
export function mnemonicMenuIndex(menus: readonly Menu[], letter: string): number {
  const wanted = letter.toLowerCase();
  return menus.findIndex((m) => m.mnemonic === wanted);
}

/** The letter of an Alt+letter press (Alt without Ctrl, Shift or Meta), from the physical key; else null. */
export function altLetter(e: Pick<KeyboardEvent, 'key' | 'code' | 'altKey' | 'ctrlKey' | 'shiftKey' | 'metaKey'>): string | null {
  if (!e.altKey || e.ctrlKey || e.shiftKey || e.metaKey) return null;
  const physical = /^Key([A-Z])$/.exec(e.code ?? '');
  if (physical) return physical[1].toLowerCase();
  return /^[a-z]$/i.test(e.key) ? e.key.toLowerCase() : null;
}

/** The next enabled row from `from` in direction `dir`, wrapping; from no row, Down goes to the first and Up to the last. */
export function nextMenuItem(rows: readonly MenuItemView[], from: number, dir: 1 | -1): number {
  const n = rows.length;
  if (n === 0) return -1;
  let i = from < 0 ? (dir === 1 ? -1 : n) : from;
  for (let step = 0; step < n; step++) {
    i = (((i + dir) % n) + n) % n;
    const row = rows[i];
    if (row.kind !== 'separator' && !row.disabled) return i;
  }
  return -1;
}

/** Where a submenu goes: beside its parent item, flipped left at the right edge and kept above the bottom. */
export function submenuPosition(
  parent: Pick<DOMRect, 'top' | 'left' | 'right'>,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  let left = parent.right - 2;
  if (left + size.width > viewport.width - 8) left = Math.max(8, parent.left + 2 - size.width);
  let top = parent.top - 4;
  const overflow = top + size.height - (viewport.height - 8);
  if (overflow > 0) top = Math.max(8, top - overflow);
  return { left, top };
}

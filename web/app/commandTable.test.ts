// The registry as start-up installs it, compared with the command tables of the
// File, Edit, Find and View sets: every id with its title, category, default keys
// and whether it is hidden; and the enablement each id gets by the active tab.

import { beforeAll, describe, expect, it } from 'vitest';

type Registry = typeof import('./commands');
let r: Registry;
let store: typeof import('../core/store');

// id: [title, category, keys, hidden]
const TABLE: Record<string, [string, string, string, boolean?]> = {
  'file.new': ['New File', 'File', 'Ctrl+N'],
  'file.open': ['Open File…', 'File', 'Ctrl+O'],
  'file.openFolder': ['Open Folder…', 'File', 'Ctrl+Shift+O'],
  'file.trustFolder': ['Trust Folder…', 'File', ''],
  'file.closeFolder': ['Close All Folders', 'File', ''],
  'file.save': ['Save', 'File', 'Ctrl+S'],
  'file.saveAs': ['Save As…', 'File', 'Ctrl+Shift+S'],
  'file.saveAll': ['Save All', 'File', 'Ctrl+Alt+S'],
  'file.close': ['Close Tab', 'File', 'Ctrl+W'],
  'file.closeF4': ['Close Tab', 'File', 'Ctrl+F4', true],
  'file.closeAll': ['Close All Tabs', 'File', ''],
  'file.reopenClosedTab': ['Reopen Closed Tab', 'File', 'Ctrl+Shift+T'],
  'file.showInOmbrixExplorer': ['Show in Ombrix Explorer', 'File', ''],
  'file.showInWindowsExplorer': ['Show in File Manager', 'File', ''],
  'file.copyPath': ['Copy Path of Active File', 'File', ''],
  'file.closeOthers': ['Close Other Tabs', 'File', ''],
  'file.openToSide': ['Open to the Side', 'File', ''],
  'file.revert': ['Revert File', 'File', ''],
  'file.setEncoding': ['Change File Encoding…', 'File', ''],
  'file.setEol': ['Change Line Endings…', 'File', ''],
  'view.setTabSize': ['Change Tab Size…', 'View', ''],
  'file.reopenWithEncoding': ['Reopen with Encoding…', 'File', ''],
  'file.openRecent': ['Open Recent File', 'File', '', true],
  'file.openRecentFolder': ['Open Recent Folder', 'File', '', true],
  'file.clearRecent': ['Clear Recent Files', 'File', ''],
  'file.clearRecentFolders': ['Clear Recent Folders', 'File', ''],
  'file.quickOpen': ['Quick Open File…', 'File', 'Ctrl+P'],
  'file.nextTab': ['Next Tab', 'View', 'Ctrl+Tab'],
  'file.prevTab': ['Previous Tab', 'View', 'Ctrl+Shift+Tab'],
  'file.nextTabPg': ['Next Tab', 'View', 'Ctrl+PageDown', true],
  'file.prevTabPg': ['Previous Tab', 'View', 'Ctrl+PageUp', true],
  'app.exit': ['Exit', 'File', 'Alt+F4'],

  'edit.undo': ['Undo', 'Edit', 'Ctrl+Z'],
  'edit.redo': ['Redo', 'Edit', 'Ctrl+Y'],
  'edit.redoAlt': ['Redo', 'Edit', 'Ctrl+Shift+Z', true],
  'edit.cut': ['Cut', 'Edit', ''],
  'edit.copy': ['Copy', 'Edit', ''],
  'edit.paste': ['Paste', 'Edit', ''],
  'edit.selectAll': ['Select All', 'Edit', 'Ctrl+A'],
  'edit.duplicateLine': ['Duplicate Line Down', 'Edit', 'Ctrl+Shift+D'],
  'edit.duplicateLineUp': ['Duplicate Line Up', 'Edit', ''],
  'edit.deleteLine': ['Delete Line', 'Edit', 'Ctrl+Shift+K'],
  'edit.moveLineUp': ['Move Line Up', 'Edit', 'Alt+Up'],
  'edit.moveLineDown': ['Move Line Down', 'Edit', 'Alt+Down'],
  'edit.toggleComment': ['Toggle Line Comment', 'Edit', 'Ctrl+/'],
  'edit.indent': ['Indent', 'Edit', 'Tab'],
  'edit.outdent': ['Outdent', 'Edit', 'Shift+Tab'],
  'edit.selectNextOccurrence': ['Add Selection to Next Find Match', 'Selection', 'Ctrl+D'],
  'edit.selectAllOccurrences': ['Select All Occurrences', 'Selection', 'Ctrl+Shift+L'],
  'edit.selectAllMatches': ['Select All Find Matches', 'Selection', 'Alt+Enter'],
  'edit.upper': ['Transform to Uppercase', 'Edit', ''],
  'edit.lower': ['Transform to Lowercase', 'Edit', ''],
  'code.format': ['Format Document', 'Code', 'Alt+Shift+F'],
  'code.toggleBlockComment': ['Toggle Block Comment', 'Code', 'Alt+Shift+A'],
  'code.fold': ['Fold Region', 'Code', 'Ctrl+Shift+['],
  'code.unfold': ['Unfold Region', 'Code', 'Ctrl+Shift+]'],
  'code.foldAll': ['Fold All', 'Code', ''],
  'code.unfoldAll': ['Unfold All', 'Code', ''],
  'code.foldLine': ['Fold Region at Line', 'Code', '', true],
  'code.unfoldLine': ['Unfold Region at Line', 'Code', '', true],
  'code.foldTree': ['Fold Region and Its Children at Line', 'Code', '', true],
  'code.unfoldTree': ['Unfold Region and Its Children at Line', 'Code', '', true],
  'code.gotoBracket': ['Go to Matching Bracket', 'Code', 'Ctrl+Shift+\\'],
  'code.sortAsc': ['Sort Lines Ascending', 'Edit', ''],
  'code.sortDesc': ['Sort Lines Descending', 'Edit', ''],
  'code.reverseLines': ['Reverse Lines', 'Edit', ''],
  'code.dedupe': ['Remove Duplicate Lines', 'Edit', ''],
  'code.removeBlank': ['Delete Blank Lines', 'Edit', ''],
  'code.removeEmpty': ['Delete Empty Lines', 'Edit', ''],
  'code.trimTrailing': ['Trim Trailing Whitespace', 'Edit', ''],
  'code.joinLines': ['Join Lines', 'Edit', ''],
  'edit.numberLines': ['Number Lines', 'Edit', ''],
  'code.indentToSpaces': ['Indentation: Convert to Spaces', 'Code', ''],
  'code.indentToTabs': ['Indentation: Convert to Tabs', 'Code', ''],
  'edit.quoteSelections': ['Wrap Selections in Quotes', 'Edit', ''],
  'code.titleCase': ['Transform to Title Case', 'Code', ''],
  'code.setLanguage': ['Change Language Mode…', 'Code', 'Ctrl+K M'],
  'code.detectLanguage': ['Auto-detect Language', 'Code', ''],
  'selection.toggleColumnMode': ['Toggle Column (Block) Selection Mode', 'Selection', 'Alt+Shift+C'],
  'view.toggleTabFocus': ['Toggle Tab Key Moves Focus', 'View', 'Ctrl+M'],
  'selection.addCursorBelow': ['Add Cursor Below', 'Selection', 'Ctrl+Alt+Down'],
  'selection.addCursorAbove': ['Add Cursor Above', 'Selection', 'Ctrl+Alt+Up'],
  'selection.blockToCursors': ['Split Block Selection into Cursors', 'Selection', 'Alt+Shift+I'],

  'find.open': ['Find', 'Find', 'Ctrl+F'],
  'find.replace': ['Replace', 'Find', 'Ctrl+H'],
  'find.next': ['Find Next', 'Find', 'F3'],
  'find.prev': ['Find Previous', 'Find', 'Shift+F3'],
  'find.toggleInSelection': ['Toggle Find in Selection', 'Find', 'Alt+L'],
  'find.inFiles': ['Find in Files', 'Find', 'Ctrl+Shift+F'],
  'find.replaceInFiles': ['Replace in Files', 'Find', 'Ctrl+Shift+H'],
  'find.undoReplaceInFiles': ['Undo Replace in Files', 'Find', ''],
  'help.checkUpdates': ['Check for Updates…', 'Help', ''],
  'help.website': ['Ombrix Website', 'Help', ''],
  'help.reportIssue': ['Report a Problem…', 'Help', ''],
  'help.about': ['About Ombrix', 'Help', ''],
  'find.nextResult': ['Next Search Result', 'Find', 'F4'],
  'find.prevResult': ['Previous Search Result', 'Find', 'Shift+F4'],
  'goto.line': ['Go to Line…', 'Go', 'Ctrl+G'],

  'view.commandPalette': ['Command Palette', 'View', 'Ctrl+Shift+P'],
  'view.commandPaletteF1': ['Command Palette', 'View', 'F1', true],
  'view.toggleSidebar': ['Collapse / Restore Side Panels', 'View', 'Ctrl+B'],
  'view.splitEditor': ['Split Editor', 'View', 'Ctrl+\\'],
  'view.focusLeftPane': ['Focus Left Editor Pane', 'View', 'Ctrl+1'],
  'view.focusRightPane': ['Focus Right Editor Pane', 'View', 'Ctrl+2'],
  'view.togglePanel': ['Toggle Bottom Panel', 'View', 'Ctrl+J'],
  'view.explorer': ['Show Explorer', 'View', 'Ctrl+Shift+E'],
  'view.json': ['Show JSON Tools', 'View', 'Ctrl+Shift+J'],
  'view.macros': ['Show Macros', 'View', ''],
  'view.scripts': ['Show Scripts', 'View', ''],
  'view.api': ['Show API Requests', 'View', ''],
  'api.send': ['API: Send Request', 'API', ''],
  'api.cancel': ['API: Cancel Request', 'API', ''],
  'api.new': ['API: New Request', 'API', ''],
  'api.save': ['API: Save Request', 'API', ''],
  'api.showInJson': ['API: Show Response in JSON Tools', 'API', ''],
  'api.saveAsNew': ['API: Save Request as New', 'API', ''],
  'view.settings': ['Settings', 'View', 'Ctrl+,'],
  'view.toggleWrap': ['Toggle Word Wrap', 'View', 'Alt+Z'],
  'view.zoomIn': ['Zoom In', 'View', 'Ctrl+='],
  'view.zoomInPlus': ['Zoom In', 'View', 'Ctrl+Plus', true],
  'view.zoomOut': ['Zoom Out', 'View', 'Ctrl+-'],
  'view.zoomReset': ['Reset Zoom', 'View', 'Ctrl+0'],
  'view.toggleTheme': ['Toggle Light/Dark Theme', 'View', ''],
  'view.themeSystem': ['Theme: System', 'View', ''],
  'view.themeLight': ['Theme: Light', 'View', ''],
  'view.themeGrey': ['Theme: Grey', 'View', ''],
  'view.themeDark': ['Theme: Dark', 'View', ''],
  'view.toggleWhitespace': ['Toggle Render Whitespace', 'View', ''],
  'ui.escape': ['Escape', 'View', 'Escape', true],
};

// Commands of the tables whose owners are not part of this build yet: the keyboard-shortcuts editor.
const NOT_YET = ['view.shortcuts'];

const SET_PREFIXES = /^(file|edit|code|selection|find|goto|help|view|app|ui|api)\./;

beforeAll(async () => {
  store = await import('../core/store');
  r = await import('./commands');
  const services = await import('./services');
  const documents = await import('../documents');
  const editor = await import('../editor');
  // The Search panel, the API tool and the formatters register their entries of these tables themselves.
  const search = await import('../search');
  const http = await import('../http');
  const format = await import('../format');
  services.provideServices({
    registerCommands: () => {
      documents.registerFileCommands();
      editor.registerEditCommands();
      editor.registerEditorCommands();
      documents.registerSplitCommands();
      http.registerHttpCommands();
      search.registerSearch();
      format.registerFormatCommands();
    },
  });
  const { installCommands } = await import('./installCommands');
  await installCommands();
  // The formatters bring their whole libraries along: loading them takes a while.
}, 120_000);

describe('the registry after start-up', () => {
  it('holds every command of the File, Edit, Find and View tables with its title, category, keys and visibility', () => {
    const listed = new Map(r.listCommands().map((c) => [c.id, c]));
    const got = Object.fromEntries(
      Object.keys(TABLE).map((id) => {
        const c = listed.get(id);
        return [id, c ? [c.title, c.category, c.defaultKeys, ...(c.hidden ? [true] : [])] : 'missing'];
      }),
    );
    expect(got).toEqual(TABLE);
  });

  it('holds nothing else under those prefixes, and none of the commands whose owners are not built', () => {
    // Terminal commands share the "view." prefix of none of these; only the sets of this table are registered here.
    const extra = r.listCommands().filter((c) => SET_PREFIXES.test(c.id) && !(c.id in TABLE));
    expect(extra.map((c) => c.id)).toEqual([]);
    for (const id of NOT_YET) expect(r.getCommand(id)).toBeUndefined();
  });
});

describe('enablement by the active tab', () => {
  const tab = (kind: string, language = 'Plain Text', extra: Record<string, unknown> = {}) => ({
    id: `t-${kind}`,
    kind,
    path: '/w/a.txt',
    name: 'a.txt',
    dirty: false,
    encoding: 'UTF-8',
    bom: false,
    eol: 'LF',
    language,
    readonly: false,
    modifiedMs: 0,
    ...extra,
  });

  // [active tab, id, enabled]
  const cases: Array<[string, string, boolean]> = [
    ['none', 'file.close', false],
    ['none', 'file.nextTabPg', true],
    ['none', 'goto.line', false],
    ['none', 'view.toggleWrap', false],
    ['none', 'view.splitEditor', false],
    ['none', 'view.commandPalette', true],
    ['text', 'file.close', true],
    ['text', 'goto.line', true],
    ['text', 'code.sortAsc', true],
    ['text', 'view.toggleWrap', true],
    ['text', 'view.splitEditor', true],
    ['text', 'view.focusLeftPane', false],
    ['big', 'goto.line', true],
    ['big', 'file.save', true],
    ['big', 'edit.undo', true],
    ['big', 'edit.redoAlt', false],
    ['big', 'code.sortAsc', false],
    ['big', 'view.splitEditor', false],
    ['big', 'file.setEol', false],
    ['terminal', 'file.save', false],
    ['terminal', 'file.close', true],
    ['terminal', 'find.open', false],
  ];

  it.each(cases)('with a %s tab, %s enabled is %s', (kind, id, enabled) => {
    const s = store.appStore.getState();
    s.set({ docs: kind === 'none' ? [] : [tab(kind) as never], activeId: kind === 'none' ? null : `t-${kind}`, split: null });
    expect(r.isEnabled(r.getCommand(id)!)).toBe(enabled);
  });

  it('gives the JSON rule to json. ids and the text rule to edit. ids registered without a test', async () => {
    const { enablementRule } = await import('./installCommands');
    r.registerCommand({ id: 'json.sample', title: 'Sample', category: 'JSON', run: () => true });
    r.registerCommand({ id: 'edit.sample', title: 'Sample', category: 'Edit', run: () => true });
    r.commandEnablement(enablementRule);
    const s = store.appStore.getState();
    s.set({ docs: [tab('text') as never], activeId: 't-text' });
    expect([r.isEnabled(r.getCommand('json.sample')!), r.isEnabled(r.getCommand('edit.sample')!)]).toEqual([false, true]);
    s.set({ docs: [tab('text', 'JSON') as never] });
    expect(r.isEnabled(r.getCommand('json.sample')!)).toBe(true);
    s.set({ docs: [tab('big') as never], activeId: 't-big' });
    expect([r.isEnabled(r.getCommand('json.sample')!), r.isEnabled(r.getCommand('edit.sample')!)]).toEqual([false, false]);
  });
});

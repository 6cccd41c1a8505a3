// The editor in the real page: the editor manager and its pane hosts are bundled
// and mounted into the page served by `ombrix --serve`, in Chromium, and driven
// with real key presses and pointer clicks. Documents come from real files read
// through the back end. Screenshots go to the test-results folder.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, readUntil, setTheme, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'editor');

// The test page: both panes (the second while the split is open), the toasts, and
// helpers that open documents the way the documents module does (tab record, then
// the editor's state).
const ENTRY = `
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { appStore } from ${webModule('core/store.ts')};
import { newDocId } from ${webModule('files/index.ts')};
import { fs } from ${webModule('files/index.ts')};
import * as editorApi from ${webModule('editor/index.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import { Toasts } from ${webModule('app/Toasts.tsx')};

const { editor, EditorHost } = editorApi;
editorApi.registerEditorCommands();

function Panes() {
  const split = appStore((s) => s.split);
  return h('div', { className: 'test-panes' + (split ? ' split' : '') },
    h('div', { className: 'test-pane' }, h(EditorHost, { pane: 0, visible: true })),
    split ? h('div', { className: 'test-pane' }, h(EditorHost, { pane: 1, visible: true })) : null,
    h(Toasts));
}

export function mount() {
  const host = document.createElement('div');
  host.id = 'editor-test';
  document.body.appendChild(host);
  createRoot(host).render(h(Panes));
}

function record(id, name, path, extra = {}) {
  return { id, kind: 'text', path, name, dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF',
    language: 'Plain Text', readonly: false, modifiedMs: 0, ...extra };
}

/** Opens a text as a tab: the record first, then its state; answers the id. */
export async function openText(name, text, { path = null, extra = {}, language } = {}) {
  const id = newDocId();
  appStore.getState().addDoc(record(id, name, path, extra));
  const lang = await editor.create(id, text, path, language);
  appStore.getState().updateDoc(id, { language: lang });
  return id;
}

/** Opens a real file through the back end's reader. */
export async function openFile(file) {
  const read = await fs.readText(file);
  const name = file.split('/').pop();
  return openText(name, read.content, { path: file });
}

export function closeAll() {
  const s = appStore.getState();
  s.set({ split: null });
  for (const d of [...s.docs]) { editor.dispose(d.id); appStore.getState().removeDoc(d.id); }
  s.setFindBar({ open: false, replace: false, query: '', replaceText: '', regex: false, caseSensitive: false,
    wholeWord: false, preserveCase: false, inSelection: false, count: null });
  s.set({ columnMode: false, toasts: [] });
  editor.applyColumnMode(false);
}

export { appStore, editor, editorApi, runCommand };
`;

// The page's own frame stays out of sight (and out of the pointer's way).
const STYLE = `
#root { display: none; }
#editor-test { position: fixed; inset: 0; z-index: 10; background: var(--mica-fallback); }
#editor-test .test-panes { position: absolute; inset: 0; display: flex; background: var(--editor-bg); }
#editor-test .test-pane { position: relative; flex: 1; min-width: 0; display: flex; }
#editor-test .test-panes.split .test-pane + .test-pane { border-left: 1px solid var(--stroke); }
`;

describe('the editor in the page', { timeout: 180_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let dir;
  let appData;

  const E = (fn, arg) => page.evaluate(fn, arg);
  const docText = (id) => E((id) => window.Ed.editor.textOf(id), id);
  const docRecord = (id) => E((id) => window.Ed.appStore.getState().docs.find((d) => d.id === id), id);
  const content = (pane = 0) => page.locator(`#editor-test .editor-host[data-pane="${pane}"] .cm-content`);
  const run = (id, arg) => E(([id, arg]) => window.Ed.runCommand(id, arg), [id, arg]);
  const shot = async (name) => {
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
  };
  const theme = (t) => setTheme(page, t, { via: 'attribute', settleMs: 0 });

  before(async () => {
    const built = await bundle(ENTRY, 'Ed');
    profile = makeProfile();
    dir = path.join(profile.root, 'files');
    mkdirSync(dir);
    appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(
      path.join(appData, 'search-history.json'),
      JSON.stringify({
        find: [{ text: 'from the file', at: 1_700_000_000_000, count: 3 }, { text: 'from the file', at: 1, count: 9 }, { text: '' }],
        replace: 'not a list',
      }),
    );
    server = await startServer({ profile });
    browser = await launchBrowser();
    // Without the page's own interface: its key routing would send the editing keys
    // to its own editor instead of this page's.
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true }));
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.addStyleTag({ content: built.css + STYLE });
    await page.evaluate(built.js);
    await E(() => window.Ed.mount());
    await page.locator('#editor-test .editor-host[data-pane="0"] .cm-editor').waitFor({ state: 'attached' });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  beforeEach(async () => {
    await E(() => window.Ed.closeAll());
    await theme('light');
  });

  it('types into a file read from disk, marks the tab dirty, labels the editor and publishes the cursor', async () => {
    const file = path.join(dir, 'notes.md');
    writeFileSync(file, '# Notes\n\nfirst line\n');
    const id = await E((f) => window.Ed.openFile(f), file);
    assert.equal((await docRecord(id)).language, 'Markdown');
    assert.equal(await content().getAttribute('aria-label'), 'notes.md, editor');
    await content().click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('typed ✓');
    assert.equal(await docText(id), '# Notes\n\nfirst line\ntyped ✓');
    assert.equal((await docRecord(id)).dirty, true);
    // The cursor is published as typing goes on: the test waits for the last key's place.
    await page.waitForFunction(() => {
      const c = window.Ed.appStore.getState().cursor;
      return c.line === 4 && c.col === 8;
    });
    assert.deepEqual(await E(() => window.Ed.appStore.getState().cursor), { line: 4, col: 8, selections: 1, selectedChars: 0 });

    await E((id) => window.Ed.appStore.getState().updateDoc(id, { readonly: true }), id);
    await page.waitForFunction(() => document.querySelector('#editor-test .cm-content').getAttribute('aria-label') === 'notes.md, read-only, editor');
    await page.keyboard.type('x');
    assert.equal(await docText(id), '# Notes\n\nfirst line\ntyped ✓');
    await E(() => window.Ed.closeAll());
    assert.equal(await content().getAttribute('aria-label'), 'Editor');
    // A closed document is forgotten, also by the pane that showed it.
    assert.deepEqual(await E((id) => [window.Ed.editor.has(id), window.Ed.editor.stateOf(id)], id), [false, null]);
  });

  it('keeps undo per document across tab switches, and settings changes reach parked documents', async () => {
    const a = await E(() => window.Ed.openText('a.txt', 'alpha'));
    await content().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' one');
    const b = await E(() => window.Ed.openText('b.txt', 'beta'));
    await page.waitForFunction(() => document.querySelector('#editor-test .cm-content').textContent === 'beta');
    await content().click();
    await page.keyboard.press('End');
    await page.keyboard.type(' two');
    // A parked document is rewrapped (and re-indented) in place; its history stays.
    await E(() => window.Ed.editor.applySettings({ ...window.Ed.appStore.getState().settings, wordWrap: true, tabSize: 2 }));
    await E((a) => window.Ed.appStore.getState().setActive(a), a);
    await page.waitForFunction(() => document.querySelector('#editor-test .cm-content').textContent === 'alpha one');
    assert.equal(await page.locator('#editor-test .cm-lineWrapping').count(), 1);
    await content().click();
    await page.keyboard.press('Control+z');
    assert.equal(await docText(a), 'alpha');
    assert.equal(await docText(b), 'beta two');
    await E((b) => window.Ed.appStore.getState().setActive(b), b);
    await page.waitForFunction(() => document.querySelector('#editor-test .cm-content').textContent === 'beta two');
    await content().click();
    await page.keyboard.press('Control+z');
    assert.equal(await docText(b), 'beta');
    await page.keyboard.press('Control+Shift+z');
    assert.equal(await docText(b), 'beta two');
    assert.equal(await E((b) => window.Ed.editor.stateOf(b).tabSize, b), 2);
  });

  it('shows one document in two panes: edits show in both and undo runs in the owner', async () => {
    const id = await E(() => window.Ed.openText('shared.txt', 'base'));
    await E((id) => window.Ed.appStore.getState().set({ split: { otherId: id, focused: 1, ratio: 0.5 } }), id);
    await page.locator('#editor-test .editor-host[data-pane="1"] .cm-editor').waitFor({ state: 'attached' });
    await page.waitForFunction(() => document.querySelector('#editor-test .editor-host[data-pane="1"] .cm-content').textContent === 'base');
    assert.equal(await content(1).getAttribute('aria-label'), 'shared.txt, editor (right)');
    assert.equal(await content(0).getAttribute('aria-label'), 'shared.txt, editor');

    await content(1).click();
    await page.keyboard.press('End');
    await page.keyboard.type('!');
    await content(0).click();
    await page.keyboard.press('End');
    await page.keyboard.type('?');
    assert.equal(await E(() => window.Ed.editor.paneView(0).state.doc.toString()), 'base!?');
    assert.equal(await E(() => window.Ed.editor.paneView(1).state.doc.toString()), 'base!?');
    // Pane 0 is focused now; the owner is pane 1 (focused when the split opened).
    await page.keyboard.press('Control+z');
    assert.equal(await E(() => window.Ed.editor.paneView(0).state.doc.toString()), 'base!');
    await page.keyboard.press('Control+z');
    assert.equal(await E(() => window.Ed.editor.paneView(1).state.doc.toString()), 'base');
    await page.keyboard.press('Control+y');
    assert.equal(await E(() => window.Ed.editor.paneView(0).state.doc.toString()), 'base!');

    // Another document into the owner pane: the history stays alive in the other pane.
    const other = await E(() => window.Ed.openText('other.txt', 'other'));
    await E(([id, other]) => {
      const s = window.Ed.appStore.getState();
      s.set({ activeId: other, split: { otherId: id, focused: 1, ratio: 0.5 } });
    }, [id, other]);
    await page.waitForFunction(() => document.querySelector('#editor-test .editor-host[data-pane="1"] .cm-content').textContent === 'other');
    await content(0).click();
    await page.keyboard.press('Control+z');
    assert.equal(await docText(id), 'base');
  });

  it('appends the rest of a file clean and out of the undo history, read-only while loading', async () => {
    const id = await E(() => window.Ed.openText('big.log', 'first part\n', { extra: { loading: true } }));
    await content().click();
    await page.keyboard.type('x');
    assert.equal(await docText(id), 'first part\n');
    await E((id) => {
      window.Ed.editor.appendLoaded(id, 'second part\n');
      window.Ed.appStore.getState().updateDoc(id, { loading: undefined });
    }, id);
    assert.equal(await docText(id), 'first part\nsecond part\n');
    assert.equal((await docRecord(id)).dirty, false);
    await page.waitForFunction((id) => !window.Ed.editor.stateOf(id).readOnly, id);
    await page.keyboard.press('Control+z');
    assert.equal(await docText(id), 'first part\nsecond part\n');

    // Replacing the whole text by itself changes nothing; a different text changes only the middle.
    await E((id) => window.Ed.editor.replaceAll(id, window.Ed.editor.textOf(id)), id);
    assert.equal((await docRecord(id)).dirty, false);
    await E((id) => window.Ed.editor.replaceAll(id, 'first PART\nsecond part\n'), id);
    assert.equal((await docRecord(id)).dirty, true);
    await page.keyboard.press('Control+z');
    assert.equal(await docText(id), 'first part\nsecond part\n');

    // Effects asked for before the state exists are applied when it is created.
    const scopes = await E(async () => {
      const { editor, editorApi } = window.Ed;
      editor.reconfigureDoc('doc-later', [editorApi.setFindScopes.of([{ from: 0, to: 1 }])]);
      await editor.create('doc-later', 'a\nb', null);
      return editor.findScopesOf('doc-later');
    });
    assert.deepEqual(scopes, [{ from: 0, to: 1 }]);
  });

  it('goes to a line and column, clamped, and reveals a range with a flash of at most 201 lines', async () => {
    const lines = Array.from({ length: 400 }, (_, i) => `line ${i + 1} ${'x'.repeat(i % 50)}`).join('\n');
    const id = await E((text) => window.Ed.openText('lines.txt', text), lines);
    await E(() => window.Ed.editor.goTo(9999, 9999));
    const end = await E((id) => window.Ed.editor.stateOf(id).selection.main.head, id);
    assert.equal(end, lines.length);
    await E(() => window.Ed.editor.goTo(10, 3, { to: 4 }));
    const sel = await E((id) => {
      const { anchor, head } = window.Ed.editor.stateOf(id).selection.main;
      return [anchor, head];
    }, id);
    const line10 = lines.split('\n').slice(0, 9).join('\n').length + 1;
    assert.deepEqual(sel, [line10 + 2, line10 + 6]);
    await E(() => window.Ed.editor.reveal(0, window.Ed.editor.view.state.doc.length));
    await page.waitForSelector('.cm-flash-line');
    const top = await E((id) => window.Ed.editor.scrollTopOf(id), id);
    assert.equal(top, 0);
    await page.waitForFunction(() => document.querySelectorAll('.cm-flash-line').length === 0, null, { timeout: 3000 });
  });

  // ------------------------------------------------------------ find bar

  const bar = () => page.locator('.find-bar');
  const findField = () => page.getByRole('textbox', { name: 'Find', exact: true });
  const replaceField = () => page.getByRole('textbox', { name: 'Replace', exact: true });
  const countText = () => page.locator('.find-count').textContent();
  const waitCount = (text) => page.waitForFunction((t) => document.querySelector('.find-count')?.textContent === t, text);
  const toasts = () => E(() => window.Ed.appStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`));

  it('keeps the search history in the application data file: read once, merged behind new entries, saved 1 s after a change', async () => {
    await E(() => window.Ed.openText('h.txt', 'text'));
    await E(() => window.Ed.editorApi.searchHistory.add('find', 'typed now'));
    await E(() => window.Ed.editorApi.searchHistory.load());
    assert.deepEqual(await E(() => window.Ed.appStore.getState().searchHistory.find.map((e) => [e.text, e.count])), [
      ['typed now', 1],
      ['from the file', 3],
    ]);
    const file = path.join(appData, 'search-history.json');
    const read = () => JSON.parse(readFileSync(file, 'utf8'));
    const saved = await readUntil(read, (h) => h.find.length === 2);
    assert.deepEqual(saved.find.map((e) => e.text), ['typed now', 'from the file']);
    assert.deepEqual(saved.replace, []);
    await E(() => window.Ed.editorApi.searchHistory.clear());
    assert.deepEqual(await readUntil(read, (h) => h.find.length === 0), { find: [], replace: [] });
  });

  it('finds as the user types, counts, moves with Enter and Shift+Enter, and reports bad and empty queries', async () => {
    const id = await E(() => window.Ed.openText('find.txt', 'alpha beta alpha\ngamma alpha\nALPHA'));
    await E(() => window.Ed.editor.selectRange(6, 10));
    assert.equal(await run('find.open'), true);
    await bar().waitFor();
    assert.equal(await findField().inputValue(), 'beta');
    assert.equal(await E(() => document.activeElement?.getAttribute('aria-label')), 'Find');
    await waitCount('1 of 1');

    // The first match at or after the selection's start is selected: the second "alpha".
    await findField().fill('alpha');
    await waitCount('2 of 4');
    await page.keyboard.press('Enter');
    await waitCount('3 of 4');
    await page.keyboard.press('Shift+Enter');
    await waitCount('2 of 4');
    await page.keyboard.press('Alt+c');
    assert.equal(await page.getByRole('button', { name: 'Match Case' }).getAttribute('aria-pressed'), 'true');
    await waitCount('2 of 3');
    await page.keyboard.press('Alt+w');
    await findField().fill('alph');
    await waitCount('No results');
    assert.match(await page.locator('.find-count').getAttribute('class'), /none/);

    await page.keyboard.press('Alt+r');
    await findField().fill('(al');
    await waitCount('Invalid regex');
    assert.equal(await findField().getAttribute('aria-invalid'), 'true');
    const where = () => E((id) => window.Ed.editor.stateOf(id).selection.main.from, id);
    const before = await where();
    await page.keyboard.press('Enter');
    assert.equal(await where(), before);

    // A plain query with a line break finds the literal text, "." included.
    await page.keyboard.press('Alt+r');
    await page.keyboard.press('Alt+c');
    await page.keyboard.press('Alt+w');
    await findField().fill('alpha');
    await page.keyboard.press('Control+Enter');
    await page.keyboard.type('gamma');
    assert.equal(await findField().inputValue(), 'alpha\ngamma');
    assert.equal(await findField().getAttribute('rows'), '2');
    await waitCount('1 of 1');
    const sel = await E((id) => window.Ed.editor.stateOf(id).sliceDoc(...(({ from, to }) => [from, to])(window.Ed.editor.stateOf(id).selection.main)), id);
    assert.equal(sel, 'alpha\ngamma');

    await page.keyboard.press('Escape');
    await bar().waitFor({ state: 'detached' });
    assert.equal(await E(() => document.activeElement?.classList.contains('cm-content')), true);
    // The searches that ran were remembered, once each; the invalid query was never run.
    assert.deepEqual(await E(() => window.Ed.appStore.getState().searchHistory.find.map((e) => [e.text, e.count])), [['alpha', 2]]);
  });

  it('replaces with two presses, replaces all keeping the letter case, and refuses a read-only document', async () => {
    const id = await E(() => window.Ed.openText('replace.txt', 'x FOO Foo foo fOO'));
    await E(() => window.Ed.editor.selectRange(0, 0));
    await run('find.replace');
    await replaceField().waitFor();
    await findField().fill('foo');
    await waitCount('1 of 4');
    await replaceField().click();
    await replaceField().fill('bar');
    // The query change selected the first match already, so one press replaces it.
    await page.keyboard.press('Enter');
    assert.equal(await docText(id), 'x bar Foo foo fOO');
    await waitCount('1 of 3');
    await E(() => window.Ed.editor.selectRange(0, 0));
    await waitCount('? of 3');
    await page.getByRole('button', { name: 'Replace', exact: true }).click();
    assert.equal(await docText(id), 'x bar Foo foo fOO');
    await waitCount('1 of 3');
    await page.getByRole('button', { name: 'Replace', exact: true }).click();
    assert.equal(await docText(id), 'x bar bar foo fOO');

    await E((id) => window.Ed.editor.replaceAll(id, 'x FOO Foo foo fOO'), id);
    await replaceField().click();
    await replaceField().fill('Bar');
    await page.keyboard.press('Alt+p');
    assert.equal(await page.getByRole('button', { name: 'Preserve Case' }).getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('Control+Alt+Enter');
    assert.equal(await docText(id), 'x BAR Bar bar Bar');
    assert.deepEqual(await toasts(), ['success: Replaced 4 occurrences.']);

    await E(() => window.Ed.appStore.getState().set({ toasts: [] }));
    await E((id) => window.Ed.appStore.getState().updateDoc(id, { readonly: true }), id);
    await page.waitForFunction((id) => window.Ed.editor.stateOf(id).readOnly, id);
    const before = await docText(id);
    await page.getByRole('button', { name: 'Replace All' }).click();
    assert.equal(await docText(id), before);
    assert.deepEqual(await toasts(), ['info: No occurrences to replace.']);
    assert.deepEqual(await E(() => window.Ed.appStore.getState().searchHistory.replace.map((e) => [e.text, e.count]).slice(0, 2)), [
      ['Bar', 2],
      ['bar', 3],
    ]);
  });

  it('searches inside the selection, or the cursor lines, and says when there is nothing to search in', async () => {
    const id = await E(() => window.Ed.openText('scope.txt', 'a1 a2\n\na3 a4\na5'));
    // Two cursors: on line 1 and on line 3.
    await E((id) => {
      const view = window.Ed.editor.viewOf(id);
      const sel = view.state.selection.constructor;
      view.dispatch({ selection: sel.create([sel.cursor(1), sel.cursor(9)]) });
    }, id);
    assert.equal(await run('find.toggleInSelection'), true);
    await bar().waitFor();
    assert.deepEqual(await E((id) => window.Ed.editor.findScopesOf(id), id), [
      { from: 0, to: 5 },
      { from: 7, to: 12 },
    ]);
    assert.equal(await page.getByRole('button', { name: 'Find in Selection' }).getAttribute('aria-pressed'), 'true');
    await findField().fill('a');
    await waitCount('2 of 4');
    assert.equal(await page.locator('.cm-findScope').count() > 0, true);
    await shot('find-in-selection-light');
    // Toggling again ends the mode everywhere.
    await run('find.toggleInSelection');
    assert.deepEqual(await E((id) => window.Ed.editor.findScopesOf(id), id), []);
    await waitCount('2 of 5');

    await page.keyboard.press('Escape');
    await E((id) => {
      const view = window.Ed.editor.viewOf(id);
      view.dispatch({ selection: { anchor: 6 } });
    }, id);
    assert.equal(await run('find.toggleInSelection'), false);
    assert.deepEqual(await toasts(), ['info: Select the text to search in first.']);
  });

  it('offers the history in a menu with keys, paging and removal, every entry shown as text', async () => {
    await E(() => window.Ed.openText('hist.txt', 'one two three'));
    await E(() => {
      const h = window.Ed.editorApi.searchHistory;
      h.clear();
      for (let i = 0; i < 150; i++) h.add('find', `term ${i}`);
      for (let i = 0; i < 12; i++) h.add('find', 'two');
      h.add('find', '<img src=x onerror="window.__pwned=1">');
      h.add('find', '   ');
      h.add('find', 'multi\nline');
    });
    await run('find.open');
    await findField().focus();
    await page.keyboard.press('Alt+ArrowDown');
    const menu = page.getByRole('listbox', { name: 'Search history' });
    await menu.waitFor();
    assert.equal(await page.locator('.history-count').textContent(), '154 entries');
    assert.equal(await page.locator('.history-row').count(), 100);
    assert.equal(await page.locator('.history-more').textContent(), 'Scroll for more…');
    const rows = page.locator('.history-row .history-text');
    assert.deepEqual(await rows.evaluateAll((els) => els.slice(0, 4).map((e) => e.textContent)), [
      'multi ⏎ line',
      '(3 whitespace characters)',
      '<img src=x onerror="window.__pwned=1">',
      'two',
    ]);
    assert.equal(await page.locator('.history-menu img').count(), 0);
    assert.equal(await E(() => window.__pwned), undefined);
    const uses = page.locator('.history-row').nth(3).locator('.history-uses');
    assert.equal(await uses.textContent(), '×12');
    assert.equal(await uses.getAttribute('title'), 'Used 12 times. Running this often? A macro or script could do it for you.');
    await shot('history-menu-light');
    await theme('dark');
    await shot('history-menu-dark');
    await theme('light');

    await page.keyboard.press('End');
    assert.ok((await page.locator('.history-row').count()) > 100);
    await page.keyboard.press('Home');
    await page.keyboard.press('Delete');
    assert.equal(await page.locator('.history-count').textContent(), '153 entries');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await findField().inputValue(), 'two');
    assert.equal(await E(() => document.activeElement?.getAttribute('aria-label')), 'Find');

    await page.getByRole('button', { name: 'Search history' }).click();
    await menu.waitFor();
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Search history' }).click();
    await page.locator('button[title="Clear search history"]').click();
    assert.equal(await page.locator('.history-empty').textContent(), 'Nothing yet. Searches you run are listed here.');
    await page.mouse.click(20, 600);
    await menu.waitFor({ state: 'detached' });
  });

  it('looks right with the replace row, in light and dark', async () => {
    const sample = Array.from({ length: 30 }, (_, i) => `const value${i} = compute(${i}, "text");`).join('\n');
    await E((text) => window.Ed.openText('sample.ts', text, { path: '/tmp/sample.ts' }), sample);
    await run('find.replace');
    await findField().fill('value');
    await replaceField().fill('result');
    await waitCount('1 of 30');
    await page.keyboard.press('Alt+p');
    await shot('find-bar-light');
    await theme('dark');
    await shot('find-bar-dark');
    const box = await bar().boundingBox();
    assert.ok(box.width <= 460 && box.x + box.width <= 1100 - 10, JSON.stringify(box));
    // The two fields share their left and right edges.
    const frames = await page.locator('.find-bar .query-field').evaluateAll((els) =>
      els.map((el) => { const r = el.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.right)]; }));
    assert.equal(frames.length, 2);
    assert.deepEqual(frames[0], frames[1]);
  });

  it('moves with Tab from the find field to the replace field and back with Shift+Tab', async () => {
    await E(() => window.Ed.openText('tab.txt', 'alpha beta alpha'));
    await run('find.replace');
    await findField().fill('alpha');
    const focused = () => E(() => document.activeElement?.getAttribute('aria-label'));
    await findField().focus();
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'Replace');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'Find');
    // Without the replace row Tab leaves the field for the bar's own buttons, as usual.
    await run('find.open');
    await findField().focus();
    await page.keyboard.press('Tab');
    assert.notEqual(await focused(), 'Find');
    assert.equal(await findField().inputValue(), 'alpha');
  });

  // ------------------------------------------------------ selection tools

  it('edits at 600 cursors in one undo step and caps a select-all at 200,000 ranges with a warning', async () => {
    const text = Array.from({ length: 600 }, (_, i) => `item ${i}`).join('\n');
    const id = await E((t) => window.Ed.openText('many.txt', t), text);
    await E(() => window.Ed.editor.selectRange(0, 4));
    assert.equal(await run('edit.selectAllOccurrences'), true);
    assert.equal(await E((id) => window.Ed.editor.stateOf(id).selection.ranges.length, id), 600);
    await page.keyboard.type('row');
    const after = await docText(id);
    assert.equal(after.split('\n').every((l, i) => l === `row ${i}`), true);
    await page.waitForFunction(() => window.Ed.appStore.getState().cursor.selections === 600);
    await shot('many-cursors-light');
    await page.keyboard.press('Home');
    await page.keyboard.press('Backspace');
    assert.equal(await E((id) => window.Ed.editor.stateOf(id).doc.lines, id), 1);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.equal(await docText(id), text);

    const big = `${'ab '.repeat(20)}\n`.repeat(10_001);
    const bigId = await E((t) => window.Ed.openText('cap.txt', t), big);
    await E(() => window.Ed.editor.selectRange(0, 2));
    await run('edit.selectAllOccurrences');
    assert.equal(await E((id) => window.Ed.editor.stateOf(id).selection.ranges.length, bigId), 200_000);
    assert.deepEqual(await toasts(), ['warning: Selected the first 200,000 occurrences.']);
    await page.keyboard.type('Z');
    assert.equal(await E((id) => window.Ed.editor.textOf(id).split('Z ').length - 1, bigId), 200_000);
    assert.equal(await E((id) => window.Ed.editor.textOf(id).split('ab ').length - 1, bigId), 20);
  });

  it('selects a block in column mode and types into every row', async () => {
    const id = await E(() => window.Ed.openText('cols.txt', 'abcdef\nab\nabcdefgh\nabcd'));
    assert.equal(await run('selection.toggleColumnMode'), true);
    assert.match(await toasts().then((t) => t[0]), /^info: Column mode ON/);
    assert.equal(await page.locator('#editor-test .cm-editor.column-mode').count(), 1);
    await E(() => window.Ed.editor.selectRange(3, 3));
    await content().focus();
    for (let i = 0; i < 2; i++) await page.keyboard.press('Shift+ArrowDown');
    for (let i = 0; i < 2; i++) await page.keyboard.press('Shift+ArrowRight');
    const ranges = await E((id) => window.Ed.editor.stateOf(id).selection.ranges.map((r) => [r.from, r.to]), id);
    assert.deepEqual(ranges, [
      [3, 5],
      [9, 9],
      [13, 15],
    ]);
    await shot('column-block-light');
    await page.keyboard.press('Shift+End');
    assert.deepEqual(await E((id) => window.Ed.editor.stateOf(id).selection.ranges.map((r) => [r.from, r.to]), id), [
      [3, 6],
      [9, 9],
      [13, 18],
    ]);
    await page.keyboard.type('Z');
    assert.equal(await docText(id), 'abcZ\nabZ\nabcZ\nabcd');
    await run('selection.toggleColumnMode');
    assert.equal(await page.locator('#editor-test .cm-editor.column-mode').count(), 0);
    // Adding cursors works outside column mode too.
    await E(() => window.Ed.editor.selectRange(1, 1));
    await run('selection.addCursorBelow');
    await run('selection.addCursorBelow');
    assert.deepEqual(await E((id) => window.Ed.editor.stateOf(id).selection.ranges.map((r) => r.head), id), [1, 6, 10]);
    assert.equal(await run('selection.blockToCursors'), true);
  });

  it('runs the line transforms on the selected lines', async () => {
    const id = await E(() => window.Ed.openText('sort.txt', 'keep\nitem10\nitem9\nItem1\nlast\n'));
    await E(() => window.Ed.editor.selectRange(5, 22));
    await run('code.sortAsc');
    assert.equal(await docText(id), 'keep\nItem1\nitem9\nitem10\nlast\n');
    await E(() => window.Ed.editor.selectRange(0, 0));
    await run('edit.numberLines');
    assert.equal(await docText(id), '1  keep\n2  Item1\n3  item9\n4  item10\n5  last\n');
    await page.keyboard.press('Control+z');
    assert.equal(await docText(id), 'keep\nItem1\nitem9\nitem10\nlast\n');
  });

  it('opens its context menu on foldable lines only, and folds from it', async () => {
    const json = '{\n  "a": {\n    "b": [1, 2]\n  },\n  "c": 3\n}\n';
    const id = await E((t) => window.Ed.openText('data.json', t, { path: '/tmp/data.json' }), json);
    assert.equal((await docRecord(id)).language, 'JSON');
    const line = (n) => page.locator('#editor-test .editor-host[data-pane="0"] .cm-line').nth(n - 1);
    await page.waitForFunction(() => document.querySelectorAll('#editor-test .cm-foldGutter .cm-gutterElement').length > 1);
    await line(5).click({ button: 'right' });
    assert.equal(await page.getByRole('menu', { name: 'Editor' }).count(), 0);
    await line(2).click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Editor' });
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), [
      'Collapse',
      'Collapse All',
      'Expand All',
      'CutCtrl+X',
      'CopyCtrl+C',
      'PasteCtrl+V',
      'Select AllCtrl+A',
    ]);
    assert.equal(await E(() => document.activeElement?.textContent), 'Collapse');
    await shot('context-menu-light');
    await theme('dark');
    await shot('context-menu-dark');
    await theme('light');
    await page.keyboard.press('ArrowUp');
    assert.equal(await E(() => document.activeElement?.textContent), 'Select AllCtrl+A');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await menu.waitFor({ state: 'detached' });
    await page.waitForSelector('.cm-foldPlaceholder');
    await line(2).click({ button: 'right' });
    await menu.waitFor();
    assert.equal(await menu.getByRole('menuitem').first().textContent(), 'Expand');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await E(() => document.activeElement?.classList.contains('cm-content')), true);
    await run('code.foldTree', { line: 1 });
    assert.ok((await page.locator('.cm-foldPlaceholder').count()) >= 1);
    await run('code.unfoldTree', { line: 1 });
    assert.equal(await page.locator('.cm-foldPlaceholder').count(), 0);
  });

  it('re-sniffs an untitled Plain Text tab when a paste fills it, not when typing', async () => {
    const id = await E(() => window.Ed.openText('Untitled', ''));
    const paste = `#!/usr/bin/env python3\n${'print("hello")\n'.repeat(32)}`;
    await E(([id, text]) => window.Ed.editor.dispatchTo(id, { changes: { from: 0, insert: text } }), [id, paste]);
    await page.waitForFunction((id) => window.Ed.appStore.getState().docs.find((d) => d.id === id).language === 'Python', id);
    const typed = await E(() => window.Ed.openText('Untitled', ''));
    await content().click();
    await page.keyboard.type('#!/usr/bin/env python3\nprint("a")\nprint("b")\nprint("c")');
    assert.equal(await E((id) => window.Ed.editor.languageOf(id), typed), 'Plain Text');
  });

  it('wrote nothing to the page console', () => {
    assert.deepEqual(problems, []);
  });
});

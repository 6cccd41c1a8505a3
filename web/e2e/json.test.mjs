// The JSON tools in the real page: the JSON panel beside an editor pane, driven with
// real clicks and keys. Text documents come from real files read through the back
// end; large files are opened with `big_open` and browsed through the tree commands.
// Screenshots of the panel's states, light and dark, go to the test-results folder.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'json');

const ENTRY = `
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { appStore } from ${webModule('core/store.ts')};
import { bus } from ${webModule('core/bus.ts')};
import { readText } from ${webModule('core/shell.ts')};
import { newDocId, fs } from ${webModule('files/index.ts')};
import { big } from ${webModule('bigfile/index.ts')};
import * as editorApi from ${webModule('editor/index.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import { Toasts } from ${webModule('app/Toasts.tsx')};
import { JsonToolsPanel, registerJsonCommands } from ${webModule('json/index.ts')};

const { editor, EditorHost } = editorApi;
editorApi.registerEditorCommands();
registerJsonCommands();

function Layout() {
  return h('div', { className: 'test-layout' },
    h('aside', { className: 'sidebar docked panel-json', style: { width: 340 } }, h(JsonToolsPanel)),
    h('div', { className: 'test-pane' }, h(EditorHost, { pane: 0, visible: true })),
    h(Toasts));
}

export function mount() {
  appStore.getState().set({ pinnedPanels: ['json'], pinnedHidden: false, sidebarVisible: true });
  const host = document.createElement('div');
  host.id = 'json-test';
  document.body.appendChild(host);
  createRoot(host).render(h(Layout));
}

function record(id, name, path, extra = {}) {
  return { id, kind: 'text', path, name, dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF',
    language: 'Plain Text', readonly: false, modifiedMs: 0, ...extra };
}

export async function openFile(file) {
  const read = await fs.readText(file);
  const id = newDocId();
  const name = file.split('/').pop();
  appStore.getState().addDoc(record(id, name, file));
  const lang = await editor.create(id, read.content, file);
  appStore.getState().updateDoc(id, { language: lang });
  return id;
}

export const gotoLines = [];
export async function openBig(file) {
  const info = await big.open(file);
  const id = newDocId();
  appStore.getState().addDoc(record(id, file.split('/').pop(), file,
    { kind: 'big', bigId: info.id, bigInfo: info, size: info.size, language: 'JSON' }));
  bus.onFor(id, 'big.goto', (p) => gotoLines.push(p.line));
  return id;
}

export function closeAll() {
  const s = appStore.getState();
  for (const d of [...s.docs]) { if (d.kind === 'text') editor.dispose(d.id); appStore.getState().removeDoc(d.id); }
  gotoLines.length = 0;
  s.set({ toasts: [] });
}

export const toasts = () => appStore.getState().toasts.map((t) => t.kind + ': ' + t.message);
export { appStore, editor, runCommand, readText };
`;

const STYLE = `
#root { display: none; }
#json-test { position: fixed; inset: 0; z-index: 10; background: var(--mica-fallback); }
#json-test .test-layout { position: absolute; inset: 0; display: flex; }
#json-test .test-layout > .sidebar { position: relative; display: flex; flex-direction: column; flex: none; border-right: 1px solid var(--stroke); background: var(--sidebar-solid); }
#json-test .test-pane { position: relative; flex: 1; min-width: 0; display: flex; background: var(--editor-bg); }
`;

describe('the JSON tools in the page', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let dir;

  const E = (fn, arg) => page.evaluate(fn, arg);
  const panel = () => page.locator('#json-test .json-panel');
  const rows = () => page.locator('#json-test .json-tree-list .json-row');
  const rowTexts = async () => (await rows().allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
  const content = () => page.locator('#json-test .cm-content');
  // Waits for a rendered row whose text, blanks folded, contains `text`.
  const waitRow = (text) =>
    page.waitForFunction(
      (want) =>
        [...document.querySelectorAll('#json-test .json-tree-list .json-row')].some((r) =>
          r.innerText.replace(/\s+/g, ' ').includes(want),
        ),
      text,
    );
  const scrollList = (to) => page.locator('#json-test .json-tree-list').evaluate((e, to) => (e.scrollTop = to === 'end' ? e.scrollHeight : to), to);
  const run = (id) => E((id) => window.Js.runCommand(id), id);
  const clipboard = () => E(() => window.Js.readText());
  const toasts = () => E(() => window.Js.toasts());
  const write = (name, text) => {
    const file = path.join(dir, name);
    writeFileSync(file, text);
    return file;
  };
  const theme = (t) => setTheme(page, t, { via: 'attribute', settleMs: 50 });
  // Each state in both themes; the PNGs are looked at by a person.
  const shots = (name) => takeShots(page, path.join(SHOTS, name), { theme });

  before(async () => {
    const built = await bundle(ENTRY, 'Js');
    profile = makeProfile();
    dir = path.join(profile.root, 'files');
    mkdirSync(dir);
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server));
    await page.setViewportSize({ width: 1100, height: 640 });
    await page.addStyleTag({ content: built.css + STYLE });
    await page.evaluate(built.js);
    await E(() => window.Js.mount());
    await page.locator('#json-test .editor-host .cm-editor').waitFor({ state: 'attached' });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  beforeEach(async () => {
    await E(() => window.Js.closeAll());
    await theme('light');
  });

  it('shows the empty state without a document', async () => {
    await panel().getByText('Open a JSON document to see its structure here.').waitFor();
    await shots('empty');
  });

  it('follows the cursor in a text document and shows its path above the editor', async () => {
    const text = JSON.stringify(
      { users: [{ name: 'Ada', tags: ['x', 'y'], 'e-mail': 'ada@example.org' }, { name: 'Bo', active: true, score: 3.5 }], total: 2 },
      null,
      2,
    );
    const file = write('users.json', text);
    await E((f) => window.Js.openFile(f), file);
    await panel().locator('.json-chip', { hasText: 'Parsed' }).waitFor();
    assert.deepEqual((await rowTexts()).slice(0, 3), ['{root} : {2}', 'users : [2]', 'total : 2']);

    // A click on "Bo" in the editor selects its row and opens its ancestors.
    await content().click();
    const offset = text.indexOf('"Bo"') + 2;
    await E((at) => {
      const view = window.Js.editor.view;
      view.dispatch({ selection: { anchor: at } });
      view.focus();
    }, offset);
    await page.locator('#json-test .json-row.selected', { hasText: 'name' }).waitFor();
    assert.match(await page.locator('#json-test .json-row.selected').innerText(), /name\s*:\s*"Bo"/);
    assert.ok((await rowTexts()).some((t) => t === 'active : true'));
    await page.locator('#json-test .json-breadcrumb .json-crumb-full', { hasText: 'users[1].name' }).waitFor();
    await shots('text-tree');

    // A click on a row selects its value in the editor.
    await rows().filter({ hasText: 'total' }).click();
    await page.waitForFunction(
      (want) => {
        const sel = window.Js.editor.view.state.selection.main;
        return window.Js.editor.view.state.sliceDoc(sel.from, sel.to) === want;
      },
      '"total": 2',
    );

    // The keys of a focused row.
    const focusedText = () => E(() => document.activeElement.innerText.replace(/\s+/g, ' ').trim());
    await page.keyboard.press('Home');
    await page.waitForFunction(() => document.activeElement?.dataset.row === '0');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.dataset.row === '1');
    assert.equal(await focusedText(), 'users : [2]');
    const before = await rows().count();
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((n) => document.querySelectorAll('#json-test .json-row').length < n, before);
    await page.keyboard.press('Space');
    await page.waitForFunction((n) => document.querySelectorAll('#json-test .json-row').length === n, before);
    await page.keyboard.press('Control+Shift+C');
    assert.equal(await clipboard(), 'users');
  });

  it('keeps the last tree, muted, while the text is invalid', async () => {
    const file = write('broken.json', '{\n  "a": [1, 2],\n  "b": {"c": true}\n}\n');
    const id = await E((f) => window.Js.openFile(f), file);
    await panel().locator('.json-chip', { hasText: 'Parsed' }).waitFor();
    await rows().filter({ hasText: 'b' }).first().dblclick();
    await waitRow('c : true');
    await E((id) => {
      const view = window.Js.editor.view;
      const at = view.state.doc.toString().indexOf('true');
      view.dispatch({ changes: { from: at, to: at + 4, insert: 'tru e' } });
    }, id);
    await panel().locator('.json-chip.error', { hasText: 'Invalid' }).waitFor();
    await page.locator('#json-test .json-tree-list.stale').waitFor();
    assert.ok((await rowTexts()).includes('c : true'), 'the last tree stays, with its expansion');
    const jump = panel().locator('.json-error-jump');
    assert.equal(await jump.innerText(), 'Unexpected token — click to jump');
    await shots('error');
    await jump.click();
    assert.equal(await E(() => window.Js.appStore.getState().cursor.line), 3);

    // Fixing the text brings the live tree back with the same nodes open.
    await E(() => {
      const view = window.Js.editor.view;
      const at = view.state.doc.toString().indexOf('tru e');
      view.dispatch({ changes: { from: at, to: at + 5, insert: 'false' } });
    });
    await panel().locator('.json-chip', { hasText: 'Parsed' }).waitFor();
    await waitRow('c : false');
    assert.equal(await page.locator('#json-test .json-tree-list.stale').count(), 0);
  });

  it('copies the path at the cursor in each notation', async () => {
    const text = '{"a": [1, 2, {"b-c": null}], "x/y~z": 1}';
    await E((f) => window.Js.openFile(f), write('paths.json', text));
    await content().click();
    await E((at) => window.Js.editor.view.dispatch({ selection: { anchor: at } }), text.indexOf('null') + 1);
    const expected = {
      'json.copyPath': 'a[2].b-c',
      'json.copyJsonPath': "$.a[2]['b-c']",
      'json.copyPointer': '/a/2/b-c',
      'json.copyBracket': '["a"][2]["b-c"]',
    };
    for (const [command, want] of Object.entries(expected)) {
      assert.equal(await run(command), true, command);
      assert.equal(await clipboard(), want, command);
    }
    assert.ok((await toasts()).includes('success: Copied path: a[2].b-c'));
    // The fifth notation through the panel's picker and a row's own button.
    await panel().locator('select.json-path-format').selectOption('js');
    const row = rows().filter({ hasText: 'b-c' });
    await row.hover();
    await row.getByRole('button', { name: 'Copy path' }).click();
    assert.equal(await clipboard(), 'a[2]["b-c"]');
    await panel().locator('select.json-path-format').selectOption('pointer');
    await rows().first().hover();
    await rows().first().getByRole('button', { name: 'Copy path' }).click();
    assert.ok((await toasts()).includes('success: Copied root pointer: "" (empty string)'));
    // The value at the cursor.
    await E((at) => window.Js.editor.view.dispatch({ selection: { anchor: at } }), text.indexOf('{"b-c"'));
    assert.equal(await run('json.copyValue'), true);
    assert.equal(await clipboard(), '{"b-c": null}');
  });

  it('formats, minifies and validates a text document, never over edits made meanwhile', async () => {
    const id = await E((f) => window.Js.openFile(f), write('fmt.json', '{"a":[1,2],"b":{"c":null}}'));
    const text = () => E((id) => window.Js.editor.textOf(id), id);
    await content().click();
    assert.equal(await run('json.format'), true);
    assert.equal(await text(), '{\n  "a": [\n    1,\n    2\n  ],\n  "b": {\n    "c": null\n  }\n}');
    assert.equal(await run('json.minify'), true);
    assert.equal(await text(), '{"a":[1,2],"b":{"c":null}}');
    assert.deepEqual(await toasts(), ['success: JSON formatted', 'success: JSON minified']);

    // A key typed while the back end formats stays; the answer for the old text is dropped.
    const kept = await E(async () => {
      const pending = window.Js.runCommand('json.format');
      window.Js.editor.view.dispatch({ changes: { from: 1, insert: '"typed":0,' } });
      return pending;
    });
    assert.equal(kept, false);
    assert.equal(await text(), '{"typed":0,"a":[1,2],"b":{"c":null}}');
    assert.ok((await toasts()).includes('info: The document changed while it was being formatted; run the command again.'));

    // An invalid text: a diagnostic at the place, the cursor moved there, one message.
    await E(() => window.Js.appStore.getState().set({ toasts: [] }));
    await E(() => window.Js.editor.view.dispatch({ changes: { from: 0, to: window.Js.editor.view.state.doc.length, insert: '[1,\n 2 3]' } }));
    assert.equal(await run('json.validate'), false);
    assert.deepEqual(await toasts(), ["error: Invalid JSON at line 2, column 4: expected `,` or `]`"]);
    // The status bar's cursor follows the editor's move in its next update.
    await page.waitForFunction(() => window.Js.appStore.getState().cursor.col === 4).catch(() => undefined);
    assert.deepEqual(await E(() => window.Js.appStore.getState().cursor), { line: 2, col: 4, selections: 1, selectedChars: 0 });
    await page.locator('#json-test .cm-lintRange-error').waitFor();
    assert.equal(await run('json.format'), false);
    assert.equal((await toasts()).length, 1, 'the same message is not shown twice');
    // The next change clears the diagnostic.
    await E(() => window.Js.editor.view.dispatch({ changes: { from: 6, to: 7, insert: ',' } }));
    await page.waitForFunction(() => document.querySelector('#json-test .cm-lintRange-error') === null);
    assert.equal(await run('json.validate'), true);
    assert.ok((await toasts()).includes('success: Valid JSON ✓'));
  });

  it('converts a CSV document to JSON', async () => {
    const file = write('people.csv', 'name;city;note\nAda;Zürich;"says ""hi"""\nBo;Oslo\n');
    const id = await E((f) => window.Js.openFile(f), file);
    assert.equal(await run('json.fromCsv'), true);
    const text = await E((id) => window.Js.editor.textOf(id), id);
    assert.deepEqual(JSON.parse(text), [
      { name: 'Ada', city: 'Zürich', note: 'says "hi"' },
      { name: 'Bo', city: 'Oslo', note: '' },
    ]);
    const doc = await E((id) => window.Js.appStore.getState().docs.find((d) => d.id === id), id);
    assert.equal(doc.language, 'JSON');
    assert.deepEqual(await toasts(), [
      'success: Converted 2 rows to JSON (values kept as strings). Use Save As to keep it as .json.',
      'warning: Detected semicolon-separated values.',
      'warning: 1 row has fewer cells than the header; missing cells are empty strings.',
    ]);
    await panel().locator('.json-chip', { hasText: 'Parsed' }).waitFor();
    // And back to CSV.
    assert.equal(await run('json.toCsv'), true);
    assert.equal(await E((id) => window.Js.editor.textOf(id), id), 'name,city,note\nAda,Zürich,"says ""hi"""\nBo,Oslo,');
  });

  it('pages a large array by 200 and goes to a node\'s line', async () => {
    const items = Array.from({ length: 1000 }, (_, i) => `  {"id": ${i}, "name": "item ${i}"}`);
    const file = write('big.json', `[\n${items.join(',\n')}\n]\n`);
    await E((f) => window.Js.openBig(f), file);
    await panel().getByText('Read from the file').waitFor();
    await waitRow('[root] : [1,000]');
    const texts = await rowTexts();
    assert.equal(texts[0], '[root] : [1,000]');
    assert.equal(texts[1], '0 : {2}');
    assert.equal(await page.locator('#json-test .json-tree-spacer').evaluate((e) => e.offsetHeight), 202 * 24);
    // The list is virtual: far fewer rows than 202 are in the page.
    assert.ok((await rows().count()) < 80);
    await shots('large-tree');

    await scrollList('end');
    await waitRow('Load 200 more 200 of 1,000 shown');
    await shots('large-tree-more');
    await rows().filter({ hasText: 'Load 200 more' }).click();
    // The list holds the next 200 before its end is scrolled to.
    await page.waitForFunction(() => document.querySelector('#json-test .json-tree-spacer')?.offsetHeight === 402 * 24);
    await scrollList('end');
    await waitRow('Load 200 more 400 of 1,000 shown');

    // A node's row moves the viewer to its line.
    await scrollList(0);
    await rows().filter({ hasText: /^2:/ }).first().click();
    await page.waitForFunction(() => window.Js.gotoLines.length > 0);
    assert.deepEqual(await E(() => window.Js.gotoLines), [4]);
    // Expanding a child lists its members with previews.
    await rows().filter({ hasText: /^2:/ }).first().dblclick();
    await waitRow('name : "item 2"');
  });

  it('asks for a save before reading an edited large file, and explains other large files', async () => {
    const file = write('edited.json', '[1, 2, 3]\n');
    const id = await E((f) => window.Js.openBig(f), file);
    await waitRow('[root] : [3]');
    await E((id) => window.Js.appStore.getState().updateDoc(id, { dirty: true }), id);
    await panel().getByText('Save the file to see its tree: in large-file mode the tree reads the file as saved.').waitFor();
    await E((id) => window.Js.appStore.getState().updateDoc(id, { dirty: false }), id);
    await waitRow('[root] : [3]');
    assert.equal(await run('json.validate'), true);
    await page.waitForFunction(() => window.Js.toasts().some((t) => t.startsWith('success: Valid JSON ✓ (')));

    await E(() => window.Js.closeAll());
    const bad = write('bad.json', '{"a": 1,\n "b" 2}\n');
    await E((f) => window.Js.openBig(f), bad);
    await panel().locator('.json-tree-list .json-row-error').waitFor();
    assert.equal(await panel().locator('.json-row-error').innerText(), 'expected `:` after the key (line 2)');

    await E(() => window.Js.closeAll());
    await E((f) => window.Js.openBig(f), write('server.log', 'not json\n'));
    await panel()
      .getByText("This file is open in large-file mode and isn't a .json file, so there's no JSON tree for it.")
      .waitFor();
  });

  after(() => assert.deepEqual(problems, []));
});

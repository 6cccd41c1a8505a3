// Replace in Files on disk in the real page against the real back end: a folder is
// searched, replaced and undone, with the files checked byte for byte on disk, an open tab
// that follows and the folder watcher reporting the rewritten files; the confirmation warns
// when files lie past the backup budget. Screenshots of the confirmations and the undo
// offer in the light and dark themes go to test-results/replace.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'replace');

const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import { editor } from ${webModule('editor/index.ts')};
import { openPath } from ${webModule('documents/index.ts')};
import { fs } from ${webModule('files/index.ts')};
export { appStore, runCommand, editor, fs, openPath };
`;

const state = (page, pick) =>
  page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixReplace.appStore.getState()), pick.toString());

/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) =>
  takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixReplace' }) });

async function search(page, pattern) {
  await page.fill('.search-panel .search-query', pattern);
  await page.focus('.search-panel .search-query');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => {
    const s = window.OmbrixReplace.appStore.getState().search;
    return !s.running && s.filesSearched > 0;
  });
}

const utf16 = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);

describe('Replace in Files on a real folder', () => {
  let browser;
  let server;
  let page;
  let problems;
  let root;
  const original = {};
  const file = (name) => path.join(root, name);

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    root = mkdtempSync(path.join(tmpdir(), 'ombrix-replace-'));
    original['plain.txt'] = Buffer.from('alpha one\r\nno match\r\nAlpha two\r\n');
    original['wide.txt'] = utf16('alpha in UTF-16\n');
    original['open.md'] = Buffer.from('# alpha\n');
    original['other.txt'] = Buffer.from('nothing here\n');
    for (const [name, bytes] of Object.entries(original)) writeFileSync(file(name), bytes);
    const layer = await bundle(LAYER, 'OmbrixReplace');
    browser = await launchBrowser();
    server = await startServer({ profile: makeProfile() });
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 760 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
    await page.evaluate((folder) => window.OmbrixReplace.appStore.getState().set({ folder, extraFolders: [] }), root);
    await page.evaluate((p) => window.OmbrixReplace.openPath(p), file('open.md'));
    await page.waitForFunction(() => window.OmbrixReplace.appStore.getState().docs.length === 1);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  const openText = () =>
    page.evaluate(() => {
      const s = window.OmbrixReplace.appStore.getState();
      return window.OmbrixReplace.editor.textOf(s.docs[0].id);
    });

  it('replaces in the files on disk, keeping each encoding, and the open tab follows', async () => {
    // The folder watcher reports the rewritten files, as the Explorer hears them.
    await page.evaluate(async (folder) => {
      window.changedOnDisk = new Set();
      await window.OmbrixReplace.fs.onChanged((paths) => paths.forEach((p) => window.changedOnDisk.add(p)));
      await window.OmbrixReplace.fs.watchStart([folder]);
    }, root);
    assert.equal(await page.evaluate(() => window.OmbrixReplace.runCommand('find.undoReplaceInFiles')), false); // disabled: nothing to undo
    await page.evaluate(() => window.OmbrixReplace.runCommand('find.replaceInFiles'));
    await page.evaluate(() => window.OmbrixReplace.appStore.getState().setSearch({ scope: 'folder' }));
    await search(page, 'alpha');
    assert.equal(await state(page, (s) => s.search.totalMatches), 4);
    await page.fill('.search-replacement', 'omega');
    await page.click('.search-replace-all');
    await page.waitForSelector('.dialog');
    const asked = await page.textContent('.dialog');
    assert.match(asked, /Replace 4 occurrences in 3 files\?/);
    assert.match(asked, /Files on disk will be rewritten\. Find › Undo Replace in Files restores them\./);
    assert.doesNotMatch(asked, /backup budget/);
    await page.click('.dialog button:has-text("Replace")');
    await page.waitForFunction(() => window.OmbrixReplace.appStore.getState().replaceUndo !== null);

    assert.deepEqual(readFileSync(file('plain.txt')), Buffer.from('omega one\r\nno match\r\nomega two\r\n'));
    assert.deepEqual(readFileSync(file('wide.txt')), utf16('omega in UTF-16\n'));
    assert.deepEqual(readFileSync(file('open.md')), Buffer.from('# omega\n'));
    assert.deepEqual(readFileSync(file('other.txt')), original['other.txt']);
    await page.waitForFunction(() => {
      const s = window.OmbrixReplace.appStore.getState();
      return window.OmbrixReplace.editor.textOf(s.docs[0].id) === '# omega\n' && !s.docs[0].dirty;
    });
    await page.waitForFunction(
      (paths) => paths.every((p) => window.changedOnDisk.has(p)),
      ['plain.txt', 'wide.txt', 'open.md'].map(file),
    );
    assert.equal(await page.evaluate((p) => window.changedOnDisk.has(p), file('other.txt')), false);
    await page.evaluate(() => window.OmbrixReplace.fs.watchStop());
    const record = await state(page, (s) => s.replaceUndo);
    assert.equal(record.summary, 'alpha → omega');
    assert.deepEqual(record.entries.map((e) => path.basename(e.path)).sort(), ['open.md', 'plain.txt', 'wide.txt']);
    assert.equal(await page.textContent('.search-status'), 'Replaced 4 occurrence(s) in 3 file(s) · Undo');
    await page.waitForTimeout(300);
    await shots(page, 'undo-offer');
  });

  it('undoes from the status line, byte for byte, and the open tab follows back', async () => {
    assert.equal(await page.locator('.search-result-row.stale').count(), 4);
    await page.click('.search-status .link-btn:has-text("Undo")');
    await page.waitForSelector('.dialog');
    assert.match(
      await page.textContent('.dialog'),
      /Restores 3 files to their contents before "alpha → omega"\. Files edited since then are left alone\./,
    );
    await shots(page, 'undo-confirm');
    await page.click('.dialog button:has-text("Restore")');
    await page.waitForFunction(() => window.OmbrixReplace.appStore.getState().replaceUndo === null);
    for (const [name, bytes] of Object.entries(original)) assert.deepEqual(readFileSync(file(name)), bytes, name);
    await page.waitForFunction(() => {
      const s = window.OmbrixReplace.appStore.getState();
      return window.OmbrixReplace.editor.textOf(s.docs[0].id) === '# alpha\n';
    });
    assert.ok((await state(page, (s) => s.toasts.map((t) => t.message))).includes('Restored 3 files'));
    // The files hold again what the search found: its results are current, and the status
    // line no longer reports the replace.
    await page.waitForFunction(() => document.querySelectorAll('.search-result-row.stale').length === 0, null, { timeout: 3000 });
    assert.equal(await page.textContent('.search-status'), '4 results in 3 files');
    // The record and the backups are gone with it.
    assert.equal(await page.evaluate(() => window.OmbrixReplace.runCommand('find.undoReplaceInFiles')), false);
  });

  it('warns before rewriting files past the backup budget', async () => {
    const big = ['big1.log', 'big2.log', 'big3.log'];
    for (const name of big) writeFileSync(file(name), 'beta\n');
    await search(page, 'beta');
    // Grown after the search, sparse: of three files of 400 MiB the third finds no room left in the 1 GiB budget.
    for (const name of big) truncateSync(file(name), 400 * 1024 * 1024);
    await page.click('.search-replace-all');
    await page.waitForSelector('.dialog');
    assert.match(
      await page.textContent('.dialog'),
      /Replace 3 occurrences in 3 files\?[^]*1 file past the 1 GB backup budget will be rewritten without a backup; Undo Replace in Files cannot restore it\./,
    );
    await shots(page, 'budget-confirm');
    await page.click('.dialog button:has-text("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    for (const name of big) rmSync(file(name));
  });

  it('shows no page errors', () => {
    assert.deepEqual(problems.filter((p) => !p.includes('favicon')), []);
  });
});

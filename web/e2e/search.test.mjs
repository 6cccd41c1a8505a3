// The Search panel in the real page against the real back end: a real folder on disk with
// a git repository and ignore files, searched, filtered, stepped through, checked live and
// replaced in an open document. Screenshots of the empty, results and error states in the
// light and dark themes go to test-results/search.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'search');

// The interface as the program builds it (its entry mounts the root), plus handles on the
// same module instances for the test.
const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import { editor } from ${webModule('editor/index.ts')};
export { appStore, runCommand, editor };
`;

function put(root, rel, text) {
  const p = path.join(root, rel);
  mkdirSync(path.dirname(p), { recursive: true });
  writeFileSync(p, text);
  return p;
}

const state = (page, pick) =>
  page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixSearch.appStore.getState()), pick.toString());


/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(SHOTS, name), { theme: (t) => theme(page, t) });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixSearch' });

async function typeQuery(page, text) {
  await page.fill('.search-panel .search-query', text);
}

async function runSearch(page) {
  await page.focus('.search-panel .search-query');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => {
    const s = window.OmbrixSearch.appStore.getState().search;
    return !s.running && (s.filesSearched > 0 || s.error !== null || s.files.length > 0);
  });
}

describe('the Search panel on a real folder', () => {
  let browser;
  let server;
  let page;
  let problems;
  let root;
  let layer;

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    root = mkdtempSync(path.join(tmpdir(), 'ombrix-search-'));
    execFileSync('git', ['init', '-q', root]);
    put(root, '.gitignore', 'ignored.txt\n');
    put(root, 'ignored.txt', 'alpha in an ignored file\n');
    put(root, 'node_modules/dep/index.js', 'alpha in a dependency\n');
    put(root, 'src/main.ts', 'const alpha = 1;\nfunction useAlpha() {\n  return alpha + 1;\n}\n');
    put(root, 'src/notes.md', '# Notes\nThe alpha release.\n');
    put(root, 'docs/readme.txt', 'nothing to see\n');
    layer = await bundle(LAYER, 'OmbrixSearch');
    browser = await launchBrowser();
    server = await startServer({ profile: makeProfile() });
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 760 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
    await page.evaluate((folder) => window.OmbrixSearch.appStore.getState().set({ folder, extraFolders: [] }), root);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  it('opens empty, then searches the folder with its ignore rules', async () => {
    await page.evaluate(() => window.OmbrixSearch.runCommand('find.inFiles'));
    await page.waitForSelector('.search-panel .search-query');
    assert.equal(await page.isDisabled('.search-run-row .btn-primary'), true);
    assert.match(await page.textContent('.search-roots'), new RegExp(`In ${path.basename(root)}`));
    await shots(page, 'empty');

    await typeQuery(page, 'alpha');
    await runSearch(page);
    // Case-insensitive by default: "Alpha" counts; the ignored file and node_modules do not.
    const files = await state(page, (s) => s.search.files.map((f) => [f.path, f.matches.length]));
    assert.deepEqual(files.sort(), [
      [path.join(root, 'src/main.ts'), 3],
      [path.join(root, 'src/notes.md'), 1],
    ]);
    assert.equal(await page.textContent('.search-status'), '4 results in 2 files');
    assert.equal(await page.locator('.search-file-row').count(), 2);
    assert.equal(await page.locator('.search-result-row').count(), 4);
    const dirs = await page.locator('.search-file-dir').allTextContents();
    assert.deepEqual(dirs, ['src', 'src']);
    await shots(page, 'results');
  });

  it('filters with include globs and Match Case', async () => {
    await page.click('.search-filters-btn');
    await page.fill('.search-include', '*.md, ');
    await runSearch(page);
    assert.deepEqual(await state(page, (s) => s.search.files.map((f) => f.path)), [path.join(root, 'src/notes.md')]);
    assert.equal(await page.getAttribute('.search-filters-btn', 'title'), 'Filters (1 set): include / exclude, .gitignore, dot matches newline, result limit');
    await page.fill('.search-include', '');
    await page.click('button[aria-label="Match Case"]');
    await runSearch(page);
    assert.equal(await state(page, (s) => s.search.totalMatches), 3);
    await page.click('button[aria-label="Match Case"]');
    await page.click('.search-filters-btn');
  });

  it('steps through results into the editor and back with F4', async () => {
    await runSearch(page);
    await page.evaluate(() => window.OmbrixSearch.runCommand('find.nextResult'));
    await page.waitForFunction(() => window.OmbrixSearch.appStore.getState().search.activeKey !== null);
    await page.waitForFunction(() => window.OmbrixSearch.appStore.getState().docs.length === 1);
    const first = await state(page, (s) => s.search.activeKey);
    const keys = await state(page, (s) => s.search.files.flatMap((f) => f.matches.map((m) => `${m.path}:${m.line}:${m.col}`)));
    assert.equal(first, keys[0]);
    await page.waitForSelector('.search-result-bar');
    assert.match(await page.textContent('.search-result-bar'), /^1 of 4/);
    await page.evaluate(() => window.OmbrixSearch.runCommand('find.prevResult'));
    await page.waitForFunction((k) => window.OmbrixSearch.appStore.getState().search.activeKey !== k, first);
    assert.match(await page.textContent('.search-result-bar'), /^4 of 4/);
    // The last result can lie in the other file (the files arrive in any order): its opening ends
    // with the cursor on the match in the editor, which then has the keyboard. Only after that
    // does the test take the keyboard back.
    await page.waitForFunction(() => {
      const s = window.OmbrixSearch.appStore.getState();
      const active = s.docs.find((d) => d.id === s.activeId);
      return active !== undefined && s.search.activeKey?.startsWith(`${active.path}:`) && document.activeElement?.closest('.cm-editor') != null;
    });
    // The keyboard in the tree: ArrowDown previews, the focus stays in the tree.
    await page.focus('.search-results [tabindex="0"]');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.classList.contains('search-result-row'));
  });

  it('reports patterns the page or the back end refuses', async () => {
    await page.evaluate(() => window.OmbrixSearch.appStore.getState().setSearch({ scope: 'folder' }));
    await page.click('button[aria-label="Use Regular Expression"]');
    await typeQuery(page, '(');
    await page.waitForSelector('.search-invalid[role="alert"]');
    assert.equal(await page.textContent('.search-invalid'), 'unterminated group');
    assert.equal(await page.isDisabled('.search-run-row .btn-primary'), true);
    // Valid for the page, refused by the back end's engine (an unknown property name).
    await typeQuery(page, '\\p{Nonsense}');
    await page.waitForFunction(() => document.querySelector('.search-invalid')?.textContent?.includes('property'));
    assert.equal(await page.isDisabled('.search-run-row .btn-primary'), true);
    await shots(page, 'error');
    await typeQuery(page, 'use\\w+');
    await page.waitForFunction(() => document.querySelector('.search-invalid') === null);
    await runSearch(page);
    assert.equal(await state(page, (s) => s.search.totalMatches), 1);
    await page.click('button[aria-label="Use Regular Expression"]');
  });

  it('leaves results out and replaces in open documents', async () => {
    await page.evaluate(() => window.OmbrixSearch.appStore.getState().setSearch({ scope: 'open' }));
    await typeQuery(page, 'alpha');
    await runSearch(page);
    const main = path.join(root, 'src/main.ts');
    assert.equal(await state(page, (s) => s.search.inMemory), true);
    const before = await state(page, (s) => s.search.totalMatches);
    // Leave "useAlpha" (line 2) out of Replace All.
    const row = page.locator('.search-result-row[title="Line 2, Col 13"]');
    await row.hover();
    await row.locator('.search-leave').click();
    assert.match(await page.textContent('.search-status'), / · 1 left out$/);
    await page.click('button[aria-label="Show replace"]');
    await page.fill('.search-replacement', 'omega');
    assert.deepEqual([...new Set(await page.locator('.search-replacement-preview').allTextContents())], ['omega']);
    await shots(page, 'replace');
    const files = await state(page, (s) => s.search.files.length);
    await page.click('.search-replace-all');
    await page.waitForSelector('.dialog');
    const n = before - 1;
    assert.match(await page.textContent('.dialog'), new RegExp(`Replace ${n} occurrences in ${files} files?\\?`));
    assert.match(await page.textContent('.dialog'), /1 result you left out will not be changed\./);
    await page.click('.dialog button:has-text("Replace")');
    await page.waitForFunction((p) => window.OmbrixSearch.appStore.getState().docs.find((d) => d.path === p)?.dirty === true, main);
    const text = await page.evaluate((p) => {
      const d = window.OmbrixSearch.appStore.getState().docs.find((x) => x.path === p);
      return window.OmbrixSearch.editor.textOf(d.id);
    }, main);
    assert.equal(text, 'const omega = 1;\nfunction useAlpha() {\n  return omega + 1;\n}\n');
    assert.match(await page.textContent('.search-status'), new RegExp(`Replaced ${n} occurrence\\(s\\) in ${files} open document\\(s\\)`));
    // The file on disk is untouched until the document is saved.
    assert.equal(readFileSync(main, 'utf8').includes('omega'), false);
  });

  it("opens the Explorer's file menu on a file row, and a file moved to the Trash leaves the results", async () => {
    put(root, 'src/old.ts', 'const alpha = 0;\n');
    await page.evaluate(() => window.OmbrixSearch.appStore.getState().setSearch({ scope: 'folder', showReplace: false }));
    await typeQuery(page, 'alpha');
    await runSearch(page);
    const old = path.join(root, 'src/old.ts');
    await page.waitForFunction((p) => window.OmbrixSearch.appStore.getState().search.files.some((f) => f.path === p), old);
    const total = await state(page, (s) => s.search.totalMatches);
    const fileRow = page.locator(`.search-file-row[title="${old}"]`);
    await fileRow.click({ button: 'right' });
    await page.waitForSelector('.file-menu');
    const items = await page.locator('.file-menu .palette-item').allTextContents();
    for (const label of ['Copy', 'Delete', 'Copy Path', 'Show in File Manager']) assert.ok(items.some((t) => t.startsWith(label)), `${label} in ${items}`);
    // A file row stands for a file: nothing folder-only is offered.
    assert.equal(items.some((t) => t.startsWith('Set as Source Control Context')), false);
    await shots(page, 'file-menu');
    await page.click('.file-menu .palette-item:has-text("Delete")');
    await page.waitForSelector('.dialog');
    await page.click('.dialog button:has-text("Delete")');
    await page.waitForFunction((p) => !window.OmbrixSearch.appStore.getState().search.files.some((f) => f.path === p), old);
    assert.equal(existsSync(old), false);
    assert.equal(await state(page, (s) => s.search.totalMatches), total - 1);
    assert.equal(await page.locator(`.search-file-row[title="${old}"]`).count(), 0);
  });

  it('shows no page errors', () => {
    assert.deepEqual(problems.filter((p) => !p.includes('favicon')), []);
  });
});

// The Explorer panel in the real page against the real back end: a real folder on disk,
// worked on with the keyboard and the mouse (create, rename, copy, move, Trash) and checked
// on disk; bad names, a folder pasted into itself and files that vanished since listing.
// Screenshots of the empty panel, a tree, inline rename, an error and the file menu in the
// light and dark themes go to test-results/explorer.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'explorer');

const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import { openPath } from ${webModule('documents/index.ts')};
import { trustFolder } from ${webModule('workspace/index.ts')};
import { FileTree } from ${webModule('explorer/index.ts')};
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
/** Shows a tree with options in a box of its own over the page, as another panel would. */
function mountTree(options) {
  const box = document.createElement('div');
  box.className = 'option-tree';
  box.style.cssText = 'position:fixed;right:20px;top:90px;width:280px;height:300px;z-index:50;background:var(--sidebar-solid)';
  document.body.append(box);
  const root = createRoot(box);
  root.render(createElement(FileTree, options));
  return () => { root.unmount(); box.remove(); };
}
export { appStore, runCommand, openPath, trustFolder, mountTree };
`;

function put(root, rel, text = '') {
  const p = path.join(root, rel);
  mkdirSync(path.dirname(p), { recursive: true });
  writeFileSync(p, text);
  return p;
}

const state = (page, pick) =>
  page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixExplorer.appStore.getState()), pick.toString());


/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(SHOTS, name), { theme: (t) => theme(page, t) });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixExplorer', settleMs: 200 });

let ROOT = '';
/** The row of a path relative to the root ('' is the root's own row). */
const row = (page, rel) => page.locator(`.explorer-tree .tree-row[data-path="${rel === '' ? ROOT : path.join(ROOT, rel)}"]`);

/** Waits for a toast whose message holds the text or matches the pattern; answers the message. */
async function toastText(page, pattern) {
  const toast = page.locator('.toast .msg', { hasText: pattern });
  await toast.first().waitFor();
  return toast.first().textContent();
}

async function clearToasts(page) {
  await page.evaluate(() => {
    const s = window.OmbrixExplorer.appStore.getState();
    for (const t of s.toasts ?? []) s.dismissToast?.(t.id);
  });
  await page.waitForFunction(() => document.querySelectorAll('.toast').length === 0, null, { timeout: 10_000 }).catch(() => {});
}

/** Makes the row the focused one with plain clicks (twice for a folder, which a click opens or closes). */
async function focusRow(page, rel) {
  const r = row(page, rel);
  await r.click();
  if ((await r.getAttribute('aria-expanded')) !== null) await r.click({ delay: 0 });
  await page.waitForFunction((p) => document.activeElement?.getAttribute('data-path') === p || document.querySelector('.tree-row.selected')?.getAttribute('data-path') === p, await r.getAttribute('data-path'));
  await r.focus();
}

const focusedName = (page) => page.evaluate(() => document.activeElement.querySelector('.tree-label')?.textContent);

describe('the Explorer on a real folder', () => {
  let browser;
  let server;
  let page;
  let problems;
  let root;
  let profile;

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    root = mkdtempSync(path.join(tmpdir(), 'ombrix-explorer-'));
    ROOT = root;
    put(root, 'src/main.ts', 'export const a = 1;\n');
    put(root, 'src/util/strings.ts', 'export {};\n');
    put(root, 'docs/guide.md', '# Guide\n');
    put(root, 'notes10.txt', 'ten');
    put(root, 'notes2.txt', 'two');
    put(root, 'data.json', '{}');
    put(root, '.env', 'X=1');
    mkdirSync(path.join(root, 'empty'));
    const layer = await bundle(LAYER, 'OmbrixExplorer');
    browser = await launchBrowser();
    profile = makeProfile();
    server = await startServer({ profile });
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1100, height: 700 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    rmSync(root, { recursive: true, force: true });
    profile?.remove();
  });

  it('shows the empty panel, then the folder as a sorted tree with hidden files', async () => {
    await page.evaluate(() => window.OmbrixExplorer.runCommand('view.explorer'));
    await page.waitForSelector('.explorer-empty');
    assert.equal(await page.textContent('.explorer-empty p'), 'No folder open.');
    assert.equal(await page.textContent('.explorer-empty .btn-primary'), 'Open Folder');
    await shots(page, 'empty');

    await page.evaluate((folder) => window.OmbrixExplorer.appStore.getState().set({ folder, extraFolders: [], explorerExpanded: new Set([folder]) }), root);
    await page.waitForSelector('.explorer-tree .tree-row:not(.tree-root)');
    const names = await page.locator('.explorer-tree .tree-label').allTextContents();
    assert.deepEqual(names, [path.basename(root), 'docs', 'empty', 'src', '.env', 'data.json', 'notes2.txt', 'notes10.txt']);
    // The empty folder is a leaf: no arrow, no expanded state, a click leaves it closed.
    assert.equal(await row(page, 'empty').getAttribute('aria-expanded'), null);
    await row(page, 'empty').click();
    assert.equal(await state(page, (s) => s.explorerExpanded.size), 1);
    await row(page, 'src').click();
    await page.waitForSelector('.tree-label:text-is("util")');
    assert.equal(await row(page, 'src/main.ts').getAttribute('aria-level'), '3');
    // A click on a file opens it as a preview tab.
    await row(page, 'src/main.ts').click();
    await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.some((d) => d.name === 'main.ts' && d.preview));
    await page.waitForSelector('.tree-row.preview.active');
    await shots(page, 'tree');
  });

  it('walks the rows with arrows, Home/End and type-ahead', async () => {
    await row(page, 'src').click();
    assert.equal(await row(page, 'src').getAttribute('aria-expanded'), 'false');
    await page.keyboard.press('ArrowRight');
    await row(page, 'src/util').waitFor();
    await page.keyboard.press('ArrowRight');
    assert.equal(await focusedName(page), 'util');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focusedName(page), 'src');
    await page.keyboard.press('ArrowLeft');
    await row(page, 'src/util').waitFor({ state: 'detached' });
    await page.keyboard.press('End');
    assert.equal(await focusedName(page), 'notes10.txt');
    await page.keyboard.press('Home');
    await page.keyboard.type('no');
    assert.equal(await focusedName(page), 'notes2.txt');
    await page.keyboard.press('PageUp');
    assert.equal(await focusedName(page), path.basename(root));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focusedName(page), 'docs');
  });

  it('creates files and folders with the mouse and the keyboard, refusing bad names', async () => {
    // The root row's button makes the file in the focused folder (docs) when that lies in the root.
    await row(page, '').hover();
    await page.click(`button[aria-label="New File in ${path.basename(root)}"]`);
    const field = page.locator('input[aria-label^="New file in"]');
    await field.fill('fresh.txt');
    await field.press('Enter');
    await row(page, 'docs/fresh.txt').waitFor();
    assert.equal(readFileSync(path.join(root, 'docs', 'fresh.txt'), 'utf8'), '');
    await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.some((d) => d.name === 'fresh.txt'));

    // The folder's menu makes a folder inside it.
    await row(page, 'docs').click({ button: 'right' });
    await page.click('.file-menu button:has-text("New Folder")');
    const folderField = page.locator('input[aria-label^="New folder in"]');
    await folderField.fill('images');
    await folderField.press('Enter');
    await page.waitForSelector('.tree-label:text-is("images")');
    assert.ok(existsSync(path.join(root, 'docs', 'images')));

    // Bad names keep the field open with the rule's message; taken names end it.
    await row(page, 'docs').click({ button: 'right' });
    await page.click('.file-menu button:has-text("New File")');
    const cases = [
      ['a/b.txt', "A name can't contain \\ or /."],
      ['..', "A name can't end with a dot or a space."],
      ['bad\u0001name', 'A name can\'t contain any of < > : " | ? *'],
    ];
    for (const [name, message] of cases) {
      await field.fill(name);
      await field.press('Enter');
      assert.equal(await toastText(page, message), message);
      assert.ok(await field.isVisible());
    }
    await shots(page, 'error');
    await clearToasts(page);
    await field.fill('guide.md');
    await field.press('Enter');
    assert.equal(await toastText(page, 'already exists'), 'guide.md already exists');
    assert.equal(await field.count(), 0);
    assert.equal(readFileSync(path.join(root, 'docs', 'guide.md'), 'utf8'), '# Guide\n');
    assert.deepEqual(readdirSync(path.join(root, 'docs')).sort(), ['fresh.txt', 'guide.md', 'images']);
    await clearToasts(page);
  });

  it('renames inline with F2, never over another file', async () => {
    put(root, 'b.txt', 'B');
    await page.click('button[aria-label="Refresh"]');
    await page.waitForSelector('.tree-label:text-is("b.txt")');
    await focusRow(page, 'notes2.txt');
    await page.keyboard.press('F2');
    const input = page.locator('input[aria-label="Rename notes2.txt"]');
    await input.waitFor();
    // The name is selected up to its extension.
    assert.deepEqual(await input.evaluate((el) => [el.selectionStart, el.selectionEnd]), [0, 6]);
    await shots(page, 'rename');
    await page.keyboard.type('second');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.tree-label:text-is("second.txt")');
    assert.equal(readFileSync(path.join(root, 'second.txt'), 'utf8'), 'two');
    assert.equal(existsSync(path.join(root, 'notes2.txt')), false);

    await focusRow(page, 'second.txt');
    await page.keyboard.press('F2');
    await input.page().locator('input[aria-label="Rename second.txt"]').fill('b.txt');
    await page.keyboard.press('Enter');
    assert.equal(await toastText(page, 'already exists'), 'b.txt already exists');
    assert.equal(readFileSync(path.join(root, 'b.txt'), 'utf8'), 'B');
    assert.equal(readFileSync(path.join(root, 'second.txt'), 'utf8'), 'two');
    await clearToasts(page);

    // A case-only rename is a rename like any other here.
    await focusRow(page, 'b.txt');
    await page.keyboard.press('F2');
    await page.locator('input[aria-label="Rename b.txt"]').fill('B.txt');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.tree-label:text-is("B.txt")');
    assert.deepEqual(readdirSync(root).filter((n) => n.toLowerCase() === 'b.txt'), ['B.txt']);
  });

  it('copies with Ctrl+C / Ctrl+V and moves with the menu, open tabs following', async () => {
    await focusRow(page, 'data.json');
    await page.keyboard.press('Control+c');
    assert.match(await toastText(page, 'Copied data.json'), /^Copied data\.json\. Paste with Ctrl\+V/);
    await focusRow(page, 'docs');
    await page.keyboard.press('Control+v');
    assert.equal(await toastText(page, 'Pasted'), 'Pasted 1 item into docs');
    assert.equal(readFileSync(path.join(root, 'docs', 'data.json'), 'utf8'), '{}');
    assert.equal(readFileSync(path.join(root, 'data.json'), 'utf8'), '{}');
    await clearToasts(page);
    // Pasting where the name is taken makes a copy beside it.
    await focusRow(page, 'data.json');
    await page.keyboard.press('Control+v');
    await page.waitForSelector('.tree-label:text-is("data - Copy.json")');
    await clearToasts(page);

    // Two files selected with Ctrl+click, cut from the menu, pasted into a folder from its menu.
    await row(page, 'second.txt').click();
    await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.some((d) => d.name === 'second.txt'));
    await row(page, 'B.txt').click({ modifiers: ['Control'] });
    assert.equal(await page.locator('.tree-row.selected').count(), 2);
    await row(page, 'B.txt').click({ button: 'right' });
    await page.waitForSelector('.file-menu');
    await shots(page, 'menu');
    await page.click('.file-menu button:has-text("Cut 2 items")');
    assert.match(await toastText(page, 'Cut 2 items'), /^Cut 2 items\./);
    await row(page, 'empty').click({ button: 'right' });
    await page.click('.file-menu button:has-text("Paste 2 items")');
    assert.equal(await toastText(page, 'Moved'), 'Moved 2 items into empty');
    assert.deepEqual(readdirSync(path.join(root, 'empty')).sort(), ['B.txt', 'second.txt']);
    assert.equal(existsSync(path.join(root, 'second.txt')), false);
    const moved = await state(page, (s) => s.docs.find((d) => d.name === 'second.txt')?.path);
    assert.equal(moved, path.join(root, 'empty', 'second.txt'));
    // The pasted folder opened and both pasted rows are selected.
    await page.waitForFunction(() => document.querySelectorAll('.tree-row.selected').length === 2);
    // A cut list is used up: the next paste has nothing.
    await focusRow(page, 'docs');
    await page.keyboard.press('Control+v');
    assert.equal(await toastText(page, 'Nothing to paste'), 'Nothing to paste. Copy or cut files first.');
    await clearToasts(page);
  });

  it('refuses to move a folder into itself', async () => {
    await focusRow(page, 'src');
    await page.keyboard.press('Control+x');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('.tree-label:text-is("util")');
    await focusRow(page, 'src/util');
    await page.keyboard.press('Control+v');
    const text = await toastText(page, 'not pasted');
    assert.equal(text, 'src not pasted: cannot paste the folder \u201csrc\u201d into itself');
    assert.ok(existsSync(path.join(root, 'src', 'main.ts')));
    assert.deepEqual(readdirSync(path.join(root, 'src', 'util')), ['strings.ts']);
    await clearToasts(page);
  });

  it('moves the selection to the Trash after one question, leaving the root out', async () => {
    put(root, 'old1.log', '1');
    put(root, 'old2.log', '2');
    await page.click('button[aria-label="Refresh"]');
    await page.waitForSelector('.tree-label:text-is("old2.log")');
    await row(page, 'old1.log').click();
    await row(page, 'old2.log').click({ modifiers: ['Shift'] });
    await row(page, '').click({ modifiers: ['Control'] });
    assert.equal(await page.locator('.tree-row.selected').count(), 3);
    await row(page, 'old2.log').focus();
    await page.keyboard.press('Delete');
    await page.waitForSelector('.dialog');
    assert.equal(await page.textContent('.dialog h2'), 'Delete 2 items?');
    assert.equal(await page.textContent('.dialog p'), 'They are moved to the Trash, folders with everything inside them.');
    await page.click('.dialog button:has-text("Delete")');
    await page.waitForFunction(() => !document.querySelector('.tree-label:is(:text-is("old1.log"))') && document.querySelectorAll('.dialog').length === 0).catch(() => {});
    await row(page, 'old1.log').waitFor({ state: 'detached' });
    assert.equal(existsSync(path.join(root, 'old1.log')), false);
    assert.ok(existsSync(root));
    const trash = path.join(profile.env.XDG_DATA_HOME, 'Trash');
    assert.deepEqual(readdirSync(path.join(trash, 'files')).sort(), ['old1.log', 'old2.log']);
    const info = readFileSync(path.join(trash, 'info', 'old1.log.trashinfo'), 'utf8');
    assert.match(info, /^\[Trash Info\]\nPath=.*old1\.log\nDeletionDate=\d{4}-\d\d-\d\dT/);

    // A folder asks with its own subject and detail; Cancel keeps it.
    await row(page, 'docs').click({ button: 'right' });
    await page.click('.file-menu button:has(.menu-label:text-is("Delete"))');
    await page.waitForSelector('.dialog');
    assert.equal(await page.textContent('.dialog h2'), 'Delete folder "docs"?');
    await page.click('.dialog button:has-text("Cancel")');
    assert.ok(existsSync(path.join(root, 'docs', 'guide.md')));
  });

  it('keeps the keys after a click in the tree, also once a file from it is open in the editor', async () => {
    // The tabs of files moved to the Trash above are kept as unsaved; they may go unasked.
    await page.evaluate(() => {
      const s = window.OmbrixExplorer.appStore.getState();
      for (const d of s.docs) if (d.dirty) s.updateDoc(d.id, { dirty: false });
    });
    for (const name of ['alpha.txt', 'beta.txt', 'gamma.txt']) put(root, name, `${name}\n`);
    await page.click('button[aria-label="Refresh"]');
    await page.waitForSelector('.tree-label:text-is("gamma.txt")');
    const activeName = () => state(page, (s) => s.docs.find((d) => d.id === s.activeId)?.name ?? null);
    const settle = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const opened = async (name) => {
      await page.waitForFunction((n) => document.querySelector('.tab.active')?.textContent?.includes(n), name);
      assert.equal(await activeName(), name);
      await settle();
    };
    // A click opens a preview tab, a double-click a kept one; the last way keeps alpha.txt
    // and has the click on gamma.txt replace the preview tab of beta.txt.
    for (const open of ['click', 'double-click', 'kept and preview']) {
      await page.evaluate(() => window.OmbrixExplorer.runCommand('file.closeAll'));
      await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.length === 0);
      if (open === 'click') await row(page, 'beta.txt').click();
      else await row(page, 'alpha.txt').dblclick();
      await opened(open === 'click' ? 'beta.txt' : 'alpha.txt');
      if (open === 'kept and preview') {
        await row(page, 'beta.txt').click();
        await opened('beta.txt');
      }
      await row(page, 'gamma.txt').click();
      await page.waitForFunction(() => document.querySelector('.tab.active')?.textContent?.includes('gamma.txt'));
      await settle();
      await page.keyboard.press('Delete');
      await page.waitForSelector('.dialog', { timeout: 3000 });
      assert.equal(await page.textContent('.dialog h2'), 'Delete "gamma.txt"?', open);
      await page.click('.dialog button:has-text("Cancel")');
      await page.waitForSelector('.dialog', { state: 'detached' });
      assert.equal(readFileSync(path.join(root, 'gamma.txt'), 'utf8'), 'gamma.txt\n');
      assert.deepEqual(await state(page, (s) => s.docs.filter((d) => d.dirty).map((d) => d.name)), [], open);
    }
    await page.evaluate(() => window.OmbrixExplorer.runCommand('file.closeAll'));
  });

  it('keeps the keys in the tree while a long file opened before is still being read; a double-click and Enter hand them to the editor', async () => {
    // Long enough that its text is still coming in (read in two parts, the tab marked as
    // loading meanwhile) when the next click lands: the opening ends after that click.
    const line = '2026-12-27 19:00:00 INFO request served in 12 ms from the cache, nothing to do here\n';
    put(root, 'long.log', line.repeat(Math.ceil(32_000_000 / line.length)));
    await page.click('button[aria-label="Refresh"]');
    await row(page, 'long.log').waitFor();
    const docs = () => state(page, (s) => s.docs.map((d) => ({ name: d.name, preview: d.preview === true, loading: d.loading === true, dirty: d.dirty })));
    const focusedIn = () =>
      page.evaluate(() => {
        const a = document.activeElement;
        return a?.classList.contains('cm-content') ? `editor ${a.getAttribute('aria-label')}` : a?.classList.contains('tree-row') ? `tree ${a.dataset.path}` : a?.className;
      });
    const settle = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const loaded = () => page.waitForFunction(() => !window.OmbrixExplorer.appStore.getState().docs.some((d) => d.loading), null, { timeout: 60_000 });
    const closeAll = async () => {
      await page.evaluate(() => window.OmbrixExplorer.runCommand('file.closeAll'));
      await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.length === 0);
    };
    const deleteAsks = async (name) => {
      await page.keyboard.press('Delete');
      await page.waitForSelector('.dialog', { timeout: 3000 });
      assert.equal(await page.textContent('.dialog h2'), `Delete "${name}"?`);
      await page.click('.dialog button:has-text("Cancel")');
      await page.waitForSelector('.dialog', { state: 'detached' });
    };

    // Which row the user goes to while long.log, double-clicked, is still being read. The
    // pointer goes straight there, as a user's does, without waiting for the tab to settle.
    const centre = async (rel) => {
      const box = await row(page, rel).boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 2];
    };
    const srcOpen = await row(page, 'src').getAttribute('aria-expanded');
    for (const next of ['gamma.txt', 'long.log', 'src']) {
      await closeAll();
      await row(page, 'long.log').scrollIntoViewIfNeeded();
      await row(page, next).scrollIntoViewIfNeeded();
      let [x, y] = await centre(next);
      await page.mouse.dblclick(...(await centre('long.log')));
      if (next === 'long.log') {
        // A second click on the row of the file whose tab is up, its text still coming in.
        await page.waitForFunction(() => document.querySelector('.tab.active')?.textContent?.includes('long.log'));
        [x, y] = await centre(next);
      }
      await page.mouse.click(x, y);
      const reading = (await docs()).find((d) => d.name === 'long.log');
      assert.ok(reading === undefined || reading.loading, `${next}: clicked while long.log is read`);
      // The double-click's opening ends with the tab kept; a file clicked meanwhile opens after it.
      await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.some((d) => d.name === 'long.log' && !d.preview && !d.loading), null, { timeout: 60_000 });
      if (next === 'gamma.txt') await page.waitForFunction(() => document.querySelector('.tab.active')?.textContent?.includes('gamma.txt'));
      await settle();
      // The clicks of the double-click made one tab, not one per click.
      assert.equal((await docs()).filter((d) => d.name === 'long.log').length, 1, next);
      assert.equal(await focusedIn(), `tree ${path.join(root, next)}`, next);
      if (next === 'src') {
        // A folder: the arrow moves in the tree; the click is undone so the folder is as it was.
        await page.keyboard.press('ArrowDown');
        assert.match(await focusedIn(), /^tree /);
        await row(page, 'src').click();
        assert.equal(await row(page, 'src').getAttribute('aria-expanded'), srcOpen);
      } else await deleteAsks(next);
      assert.deepEqual((await docs()).filter((d) => d.dirty), [], next);
    }

    // A double-click, and Enter on a row, put the keys into the opened file, a long one too.
    await closeAll();
    for (const [name, how] of [['alpha.txt', 'double-click'], ['long.log', 'double-click'], ['beta.txt', 'Enter'], ['long.log', 'Enter']]) {
      if (how === 'double-click') await row(page, name).dblclick();
      else {
        await focusRow(page, name);
        await page.keyboard.press('Enter');
      }
      await page.waitForFunction((n) => document.activeElement?.getAttribute('aria-label') === `${n}, editor`, name, { timeout: 60_000 });
      await loaded();
      assert.equal((await docs()).filter((d) => d.name === name).length, 1, `${name} ${how}`);
    }
    await closeAll();
    rmSync(path.join(root, 'long.log'));
    await page.click('button[aria-label="Refresh"]');
    await row(page, 'long.log').waitFor({ state: 'detached' });
  });

  it('expands whole sub-trees up to 500 folders, never into .git or node_modules', async () => {
    const wide = path.join(root, 'wide');
    for (let i = 0; i < 600; i++) mkdirSync(path.join(wide, `d${i}`, 'inner'), { recursive: true });
    mkdirSync(path.join(root, 'deep', '.git', 'objects'), { recursive: true });
    mkdirSync(path.join(root, 'deep', 'Node_Modules', 'pkg'), { recursive: true });
    mkdirSync(path.join(root, 'deep', 'target', 'debug'), { recursive: true });
    await page.click('button[aria-label="Refresh"]');
    await row(page, 'deep').waitFor();

    await row(page, 'deep').click({ button: 'right' });
    await page.click('.file-menu button:has(.menu-label:text-is("Expand All"))');
    await row(page, 'deep/target/debug').waitFor();
    const expanded = await state(page, (s) => [...s.explorerExpanded]);
    assert.ok(expanded.includes(path.join(root, 'deep', 'target')));
    assert.ok(!expanded.includes(path.join(root, 'deep', '.git')));
    assert.ok(!expanded.includes(path.join(root, 'deep', 'Node_Modules')));
    // A click still opens them one at a time.
    await row(page, 'deep/.git').click();
    await row(page, 'deep/.git/objects').waitFor();

    await row(page, 'wide').click({ button: 'right' });
    await page.click('.file-menu button:has(.menu-label:text-is("Expand All"))');
    assert.equal(await toastText(page, 'Expanded the first'), 'Expanded the first 500 folders; expand the rest one at a time.');
    const wideOpen = await state(page, (s) => [...s.explorerExpanded].filter((p) => p.includes('/wide')).length);
    assert.ok(wideOpen >= 500 && wideOpen < 520, `expanded ${wideOpen}`);
    await clearToasts(page);

    // Collapse All closes the sub-tree and keeps the focus on the folder.
    await row(page, 'wide').click({ button: 'right' });
    await page.click('.file-menu button:has(.menu-label:text-is("Collapse All"))');
    assert.equal(await state(page, (s) => [...s.explorerExpanded].filter((p) => p.includes('/wide')).length), 0);
    assert.equal(await page.locator('.explorer-tree .tree-row[data-path*="/wide/"]').count(), 0);
    rmSync(wide, { recursive: true });
    rmSync(path.join(root, 'deep'), { recursive: true });
    await page.click('button[aria-label="Refresh"]');
    await row(page, 'wide').waitFor({ state: 'detached' });
  });

  it('follows the active tab down to its file, and lets the last folder go', async () => {
    const deepFile = put(root, 'src/util/more/leaf.ts', 'export {};\n');
    const collapse = () => page.evaluate(() => {
      const s = window.OmbrixExplorer.appStore.getState();
      s.set({ explorerExpanded: new Set([s.folder]) });
    });
    await collapse();
    await row(page, 'src/util').waitFor({ state: 'detached' });
    // Opening the file in a tab opens the folders down to it.
    await page.evaluate((p) => window.OmbrixExplorer.openPath(p), deepFile);
    await page.waitForSelector(`.tree-row.active[data-path="${deepFile}"]`);
    assert.equal(await row(page, 'src/util/more/leaf.ts').getAttribute('aria-level'), '5');
    // Show in Explorer does the same and gives the row the keyboard.
    await collapse();
    await row(page, 'src/util').waitFor({ state: 'detached' });
    await page.evaluate(() => window.OmbrixExplorer.runCommand('file.showInOmbrixExplorer'));
    await row(page, 'src/util/more/leaf.ts').waitFor();
    await page.waitForFunction((p) => document.activeElement?.getAttribute('data-path') === p, deepFile);
    // A file outside every root changes nothing.
    const outside = put(mkdtempSync(path.join(tmpdir(), 'ombrix-outside-')), 'x.txt', 'x');
    await collapse();
    await page.evaluate((p) => window.OmbrixExplorer.openPath(p), outside);
    await page.waitForFunction(() => window.OmbrixExplorer.appStore.getState().docs.some((d) => d.name === 'x.txt'));
    assert.equal(await state(page, (s) => s.explorerExpanded.size), 1);
    rmSync(path.dirname(outside), { recursive: true });
    await page.evaluate(() => window.OmbrixExplorer.runCommand('file.closeFolder'));
    await page.waitForSelector('.explorer-empty');
    await page.evaluate((folder) => window.OmbrixExplorer.appStore.getState().set({ folder, extraFolders: [], explorerExpanded: new Set([folder, `${folder}/docs`]) }), root);
    await row(page, 'docs/guide.md').waitFor();
  });

  it('re-lists what changes on disk, the folder and its parent', async () => {
    mkdirSync(path.join(root, 'hollow'));
    put(root, 'docs/outside-edit.md', 'new');
    await row(page, 'docs/outside-edit.md').waitFor();
    await row(page, 'hollow').waitFor();
    assert.equal(await row(page, 'hollow').getAttribute('aria-expanded'), null);
    await page.evaluate(() => window.OmbrixExplorer.appStore.getState().set({ fileListCache: ['stale'] }));
    // A file in a folder that is not listed re-lists that folder's parent: the leaf gets its arrow.
    put(root, 'hollow/inside.txt', 'x');
    await page.waitForFunction((p) => document.querySelector(`.tree-row[data-path="${p}"]`)?.getAttribute('aria-expanded') === 'false', path.join(root, 'hollow'));
    assert.equal(await state(page, (s) => s.fileListCache), null);
    rmSync(path.join(root, 'docs', 'outside-edit.md'));
    await row(page, 'docs/outside-edit.md').waitFor({ state: 'detached' });
    rmSync(path.join(root, 'hollow'), { recursive: true });
    await row(page, 'hollow').waitFor({ state: 'detached' });
  });

  it('marks changed files and the folders holding them from git', async () => {
    const repo = mkdtempSync(path.join(tmpdir(), 'ombrix-explorer-git-'));
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { stdio: 'pipe' });
    git('init', '-q');
    put(repo, 'lib/kept.ts', 'one\n');
    put(repo, 'top.txt', 'top\n');
    git('add', '.');
    git('-c', 'user.name=t', '-c', 'user.email=t@t', 'commit', '-qm', 'first');
    put(repo, 'lib/kept.ts', 'two\n');
    put(repo, 'fresh.md', 'new\n');
    await page.evaluate((r) => window.OmbrixExplorer.trustFolder(r), repo);
    await page.evaluate((folder) => window.OmbrixExplorer.appStore.getState().set({ folder, extraFolders: [], explorerExpanded: new Set([folder, `${folder}/lib`]) }), repo);
    const at = (rel) => page.locator(`.explorer-tree .tree-row[data-path="${path.join(repo, rel)}"]`);
    await at('lib/kept.ts').locator('.tree-badge.git-modified').waitFor();
    assert.equal(await at('lib/kept.ts').locator('.tree-badge').textContent(), 'M');
    assert.equal(await at('lib/kept.ts').locator('.tree-badge').getAttribute('title'), 'Modified');
    assert.equal(await at('fresh.md').locator('.tree-badge.git-untracked').textContent(), 'U');
    assert.equal(await at('lib').locator('.tree-dot').getAttribute('title'), 'Contains changes');
    assert.equal(await at('top.txt').locator('.tree-badge').count(), 0);
    await page.evaluate((folder) => window.OmbrixExplorer.appStore.getState().set({ folder, extraFolders: [], explorerExpanded: new Set([folder, `${folder}/docs`]) }), root);
    await row(page, 'docs/guide.md').waitFor();
    rmSync(repo, { recursive: true, force: true });
  });

  it('serves another panel with options: one root, no root row, its own labels and filter', async () => {
    const scripts = mkdtempSync(path.join(tmpdir(), 'ombrix-explorer-scripts-'));
    await page.evaluate((dir) => {
      window.__unmountTree = window.OmbrixExplorer.mountTree({
        root: dir,
        title: 'Scripts',
        labels: { newFile: 'New Script', newFolder: 'New Script Folder', filePlaceholder: 'script name', folderPlaceholder: 'folder name' },
        fileFilter: (e) => e.name.endsWith('.js'),
        newFile: (name) => ({ name: name.endsWith('.js') ? name : `${name}.js`, content: '// new script\n' }),
      });
    }, scripts);
    const box = page.locator('.option-tree');
    assert.equal(await box.locator('.explorer-note').textContent(), 'Nothing here yet. Use New Script above.');
    assert.equal(await box.locator('button[aria-label="Open Folder…"]').count(), 0);
    await box.locator('button[aria-label="New Script"]').click();
    const field = box.locator('input[placeholder="script name"]');
    await field.fill('hello');
    await field.press('Enter');
    await box.locator(`.tree-row[data-path="${path.join(scripts, 'hello.js')}"]`).waitFor();
    assert.equal(readFileSync(path.join(scripts, 'hello.js'), 'utf8'), '// new script\n');
    put(scripts, 'notes.txt', 'not a script');
    mkdirSync(path.join(scripts, 'lib'));
    await box.locator('button[aria-label="Refresh"]').click();
    await box.locator(`.tree-row[data-path="${path.join(scripts, 'lib')}"]`).waitFor();
    assert.deepEqual(await box.locator('.tree-label').allTextContents(), ['lib', 'hello.js']);
    assert.equal(await box.locator('.tree-row[data-path="' + path.join(scripts, 'hello.js') + '"]').getAttribute('aria-level'), '1');
    // The Explorer's own expanded set is not this tree's.
    assert.ok(!(await state(page, (s) => [...s.explorerExpanded])).includes(scripts));
    await page.evaluate(() => window.__unmountTree());
    rmSync(scripts, { recursive: true, force: true });
  });

  it('reports files that vanished since they were listed', async () => {
    // Gone while the rename field is open, before the watcher's next batch.
    await focusRow(page, 'notes10.txt');
    await page.keyboard.press('F2');
    await page.locator('input[aria-label="Rename notes10.txt"]').fill('ten.txt');
    rmSync(path.join(root, 'notes10.txt'));
    await page.keyboard.press('Enter');
    assert.equal(
      await toastText(page, /^cannot rename .*: No such file or directory \(os error 2\)$/),
      `cannot rename ${path.join(root, 'notes10.txt')} to ${path.join(root, 'ten.txt')}: No such file or directory (os error 2)`,
    );
    assert.equal(existsSync(path.join(root, 'ten.txt')), false);
    await clearToasts(page);

    await focusRow(page, 'docs/fresh.txt');
    rmSync(path.join(root, 'docs', 'fresh.txt'));
    await page.keyboard.press('Delete');
    await page.click('.dialog button:has-text("Delete")');
    // The click's preview may have failed to read the file too ("Could not open file"): the
    // Trash's own report is the one looked for.
    assert.match(await toastText(page, /^fresh\.txt: Could not move/), /^fresh\.txt: Could not move .*fresh\.txt to the Trash: /);
    await clearToasts(page);
    assert.deepEqual(problems, []);
  });
});

// Compare tabs in the page as a person uses them: the whole interface (bundled by the
// test so it can reach the store), two real files on disk, the merge view side by side
// and inline, change navigation with F7, editing and saving a side, and the questions
// and refusals of the comparison. Screenshots go to test-results/compare.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { bundle, webModule } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'compare');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { closeAll, openPath, saveDocument } from ${webModule('documents/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export * as compare from ${webModule('compare/index.ts')};
`;

const lines = (n, change = {}) => Array.from({ length: n }, (_, i) => change[i + 1] ?? `line ${i + 1} of the text`);

describe('compare tabs', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let dir;

  const E = (fn, arg) => page.evaluate(fn, arg);
  const run = (id, arg) => E(([id, arg]) => window.OmbrixApp.runCommand(id, arg), [id, arg]);
  const activeTab = () => E(() => { const s = window.OmbrixApp.appStore.getState(); return s.docs.find((d) => d.id === s.activeId); });
  const session = (id) => E((id) => window.OmbrixApp.compare.diffOf(id), id);
  const count = () => page.locator('.compare-view:not([hidden]) .compare-count').textContent();
  const toasts = () => E(() => window.OmbrixApp.appStore.getState().toasts.map((t) => t.message));
  const rightEditor = () => page.locator('.compare-view:not([hidden]) .cm-merge-b .cm-content');
  const shots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });
  async function closeAll() {
    await E(() => window.OmbrixApp.closeAll());
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
  }

  before(async () => {
    profile = makeProfile();
    dir = path.join(profile.root, 'files');
    for (const sub of ['x', 'y']) mkdirSync(path.join(dir, sub), { recursive: true });
    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ largeFileThresholdMb: 1 }));
    server = await startServer({ profile });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1100, height: 640 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The styles of the views that load on first use come with the bundle, not the served page.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('compares two files side by side and inline, steps through the changes and saves the edited CRLF side', async () => {
    const left = path.join(dir, 'x', 'a.txt');
    const right = path.join(dir, 'y', 'a.txt');
    writeFileSync(left, lines(80).join('\n') + '\n');
    writeFileSync(right, lines(80, { 5: 'line five, changed', 40: 'line forty, changed', 70: 'line seventy, changed' }).join('\r\n') + '\r\n');

    assert.equal(await run('compare.files', [left, right]), true);
    const tab = await activeTab();
    assert.equal(tab.kind, 'diff');
    assert.equal(tab.name, 'a.txt (x ↔ y)');
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    assert.deepEqual(
      await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents(),
      ['x\\a.txt', 'y\\a.txt'],
    );
    assert.equal(await count(), '3 changes');
    // Unchanged stretches are folded.
    assert.ok((await page.locator('.compare-view:not([hidden]) .cm-merge-b .cm-collapsedLines').count()) > 0);

    await rightEditor().click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('F7');
    assert.equal(await count(), 'Change 1 of 3');
    await page.keyboard.press('F7');
    assert.equal(await count(), 'Change 2 of 3');
    await page.keyboard.press('Shift+F7');
    assert.equal(await count(), 'Change 1 of 3');
    await shots('side-by-side');

    // An edit in the right side makes the tab dirty and survives switching the layout.
    await page.keyboard.press('End');
    await page.keyboard.type(' and edited');
    assert.equal((await activeTab()).dirty, true);
    assert.equal((await session(tab.id)).right.dirty, true);
    assert.deepEqual(await page.locator('.compare-view:not([hidden]) .compare-tag.edited').allTextContents(), ['edited']);

    await page.click('.compare-view:not([hidden]) .compare-layout button:has-text("Inline")');
    await page.waitForSelector('.compare-view:not([hidden]) .compare-body > .cm-editor .cm-deletedChunk');
    const inlineText = await E(() => document.querySelector('.compare-view:not([hidden]) .compare-body > .cm-editor .cm-content').cmTile.root.view.state.doc.toString());
    assert.match(inlineText, /line five, changed and edited\n/);
    assert.equal(await count(), 'Change 1 of 3', 'the cursor stayed in the first change');
    await shots('inline');
    await run('compare.toggleInline');
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    assert.match(await E(() => window.OmbrixApp.compare.sideText(window.OmbrixApp.appStore.getState().activeId, 'right')), /line five, changed and edited\n/);

    // Saved in the file's own line ending.
    await page.click('.compare-view:not([hidden]) .compare-save');
    await page.waitForFunction(() => !window.OmbrixApp.appStore.getState().docs.find((d) => d.kind === 'diff').dirty);
    const written = readFileSync(right, 'utf8');
    assert.match(written, /^line 1 of the text\r\n/);
    assert.match(written, /line five, changed and edited\r\n/);
    assert.equal(written.replace(/\r\n/g, '').includes('\n'), false, 'every line ends in CRLF');
    assert.ok((await toasts()).includes('Saved'));
    assert.equal(readFileSync(left, 'utf8'), lines(80).join('\n') + '\n', 'the other side is untouched');
    await closeAll();
  });

  it('asks before overwriting a file that changed on disk, and Cancel keeps the edits', async () => {
    const left = path.join(dir, 'x', 'b.txt');
    const right = path.join(dir, 'y', 'c.txt');
    writeFileSync(left, 'one\ntwo\n');
    writeFileSync(right, 'one\n2\n');
    await run('compare.files', [left, right]);
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    await rightEditor().click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('three');
    writeFileSync(right, 'changed elsewhere\n');
    const later = new Date(Date.now() + 5_000);
    utimesSync(right, later, later);

    await page.click('.compare-view:not([hidden]) .compare-save');
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'c.txt changed on disk');
    await page.click('.dialog .actions button:has-text("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(readFileSync(right, 'utf8'), 'changed elsewhere\n');
    assert.equal((await activeTab()).dirty, true, 'the edits stay');

    await page.click('.compare-view:not([hidden]) .compare-save');
    await page.click('.dialog .actions button:has-text("Overwrite")');
    await page.waitForFunction(() => !window.OmbrixApp.appStore.getState().docs.find((d) => d.kind === 'diff').dirty);
    assert.equal(readFileSync(right, 'utf8'), 'one\n2\nthree');
    await closeAll();
  });

  it('swaps and reloads the sides and says when the two are identical', async () => {
    const left = path.join(dir, 'x', 'same.txt');
    const right = path.join(dir, 'x', 'other.txt');
    writeFileSync(left, 'same\n');
    writeFileSync(right, 'same\n');
    await run('compare.files', [left, right]);
    assert.ok((await toasts()).includes('The two are identical.'));
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    assert.equal(await count(), 'No differences');
    assert.equal(await page.locator('.compare-view:not([hidden]) button[title="Next change (F7)"]').isDisabled(), true);

    await run('compare.swap');
    assert.equal((await activeTab()).name, 'other.txt ↔ same.txt');
    writeFileSync(left, 'not the same\n');
    await page.click('.compare-view:not([hidden]) button[title="Reload the files from disk"]');
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().toasts.some((t) => t.message === 'Reloaded'));
    // The cursor stands at the start, inside the one change.
    await page.waitForFunction(() => document.querySelector('.compare-view:not([hidden]) .compare-count')?.textContent === 'Change 1 of 1');
    await closeAll();
  });

  it('refuses a file at the large-file threshold and compares one a byte smaller', async () => {
    const limit = path.join(dir, 'limit.txt');
    const below = path.join(dir, 'below.txt');
    writeFileSync(limit, 'x'.repeat(1_048_576));
    writeFileSync(below, 'y'.repeat(1_048_575));
    assert.equal(statSync(limit).size, 1_048_576);
    assert.equal(await run('compare.files', [below, limit]), false);
    assert.deepEqual(await toasts(), ["Can't compare: limit.txt is too large to compare (1 MB; the limit is the large-file threshold in Settings)"]);
    assert.equal(await E(() => window.OmbrixApp.appStore.getState().docs.length), 0);
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));

    const folder = path.join(dir, 'x');
    assert.equal(await run('compare.files', [below, folder]), false);
    assert.deepEqual(await toasts(), [`Can't compare: ${folder} is a folder`]);
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));

    assert.equal(await run('compare.files', [below, below]), true);
    assert.equal((await activeTab()).kind, 'diff');
    await closeAll();
  });

  it('asks for the files in the open dialog, and compares a document with the clipboard', async () => {
    const first = path.join(dir, 'first.txt');
    const second = path.join(dir, 'second.txt');
    writeFileSync(first, 'alpha\nbeta\n');
    writeFileSync(second, 'alpha\ngamma\n');
    await hook(server, 'dialog', { answers: [first, second] });
    assert.equal(await run('compare.files'), true);
    assert.equal((await activeTab()).name, 'first.txt ↔ second.txt');
    const asked = (await hook(server, 'state')).dialogs.slice(-2).map((d) => d.title);
    assert.deepEqual(asked, ['Compare: first (original) file', 'Compare: second (changed) file']);
    await closeAll();

    // Cancelling the second question opens nothing.
    await hook(server, 'dialog', { answers: [first, null] });
    assert.equal(await run('compare.files'), false);
    assert.equal(await E(() => window.OmbrixApp.appStore.getState().docs.length), 0);

    await E((f) => window.OmbrixApp.openPath(f), second);
    const doc = await activeTab();
    await E(() => window.__e2eShell.writeText(''));
    assert.equal(await run('compare.withClipboard', { docId: doc.id }), false);
    assert.ok((await toasts()).includes('The clipboard has no text.'));
    await E(() => window.__e2eShell.writeText('alpha\r\ndelta\r\n'));
    assert.equal(await run('compare.withClipboard', { docId: doc.id }), true);
    const tab = await activeTab();
    assert.equal(tab.name, 'Clipboard ↔ second.txt');
    const s = await session(tab.id);
    assert.deepEqual([s.left.label, s.left.text, s.left.editable, s.right.source.kind], ['Clipboard', 'alpha\ndelta\n', false, 'file']);
    await closeAll();
  });

  it('labels a compared tab by its name and unsaved state as they change', async () => {
    const file = path.join(dir, 'notes.md');
    writeFileSync(file, '# Notes\n');
    await E((f) => window.OmbrixApp.openPath(f), file);
    const textTab = await activeTab();
    await E((id) => window.OmbrixApp.editor.dispatchTo(id, { changes: { from: 0, insert: 'New ' }, userEvent: 'input.type' }), textTab.id);
    assert.equal(await run('compare.withSaved', { docId: textTab.id }), true);
    const compareTab = await activeTab();
    assert.equal(compareTab.name, 'notes.md ↔ notes.md (unsaved)');
    assert.equal((await session(compareTab.id)).right.label, 'notes.md (unsaved)');
    await shots('with-saved');

    await E((id) => window.OmbrixApp.saveDocument(id), textTab.id);
    await page.waitForFunction((id) => window.OmbrixApp.compare.diffOf(id).right.label === 'notes.md', compareTab.id);
    assert.equal((await activeTab()).name, 'notes.md ↔ notes.md');
    assert.deepEqual(problems, []);
    await closeAll();
  });
});

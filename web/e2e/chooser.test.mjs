// The browser mode's in-page file dialog as a person uses it: Open Folder, Open File,
// Save As and Compare Active File With… answered by typing, completing with Tab, clicking
// and double-clicking rows, and the refusals of paths that do not exist, a file where a
// folder is asked, a folder that cannot be listed and a name with a control character.
// Nothing is queued through the test hooks: the page's own chooser answers. Screenshots go
// to test-results/chooser.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'chooser');

const LAYER = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { editor } from ${webModule('editor/index.ts')};
`;

function put(root, rel, text = '') {
  const p = path.join(root, rel);
  mkdirSync(path.dirname(p), { recursive: true });
  writeFileSync(p, text);
  return p;
}

describe('the in-page file dialog', { timeout: 180_000 }, () => {
  let browser;
  let server;
  let page;
  let problems;
  let root;
  let profile;

  const E = (fn, arg) => page.evaluate(fn, arg);
  const store = (pick) => E((f) => new Function('s', `return (${f})(s)`)(window.OmbrixChooser.appStore.getState()), pick.toString());
  const run = (id, arg) => E(([id, arg]) => { void window.OmbrixChooser.runCommand(id, arg); }, [id, arg]);
  const field = () => page.locator('.chooser-field');
  const rows = () => page.locator('.chooser-row .chooser-name').allTextContents();
  const problem = () => page.locator('.chooser-problem').textContent();
  const shots = (name) => takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixChooser', settleMs: 200 }) });

  /** Types into the path field as a person does, replacing what it held. */
  async function typePath(text) {
    // The dialog fills the field with where it starts once the program has said so; typing
    // before that would land in front of it.
    await page.waitForFunction(() => document.querySelector('.chooser-field')?.value !== '');
    await field().fill('');
    await field().pressSequentially(text, { delay: 5 });
  }

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    root = mkdtempSync(path.join(tmpdir(), 'ombrix-chooser-'));
    put(root, 'project/src/main.ts', 'export const a = 1;\n');
    put(root, 'project/notes.md', '# Notes\n');
    put(root, 'project/notes-old.md', '# Old\n');
    put(root, 'project/data.json', '{"a":1}\n');
    put(root, 'project/.env', 'X=1\n');
    put(root, 'other/left.txt', 'alpha\nbeta\n');
    put(root, 'other/right.txt', 'alpha\ngamma\n');
    mkdirSync(path.join(root, 'empty'));
    const layer = await bundle(LAYER, 'OmbrixChooser');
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

  it('opens a folder typed with Tab completion, after refusing a file and a missing path', async () => {
    await page.keyboard.press('Control+Shift+O');
    await page.waitForSelector('.chooser');
    assert.equal(await page.textContent('.chooser h2'), 'Open Folder');
    // Only folders are listed when a folder is asked for.
    await typePath(`${root}/`);
    await page.waitForFunction(() => document.querySelectorAll('.chooser-row').length === 3);
    assert.deepEqual(await rows(), ['empty', 'other', 'project']);

    await typePath(`${root}/pro`);
    await page.keyboard.press('Tab');
    assert.equal(await field().inputValue(), `${root}/project/`);
    await page.waitForFunction(() => [...document.querySelectorAll('.chooser-name')].some((n) => n.textContent === 'src'));
    assert.deepEqual(await rows(), ['src']);
    await shots('open-folder');

    await typePath(`${root}/project/notes.md`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.chooser-problem')?.textContent !== '');
    assert.equal(await problem(), '"notes.md" is a file. Choose a folder.');
    await typePath(`${root}/nowhere`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((t) => document.querySelector('.chooser-problem')?.textContent === t, `"${root}/nowhere" does not exist.`);
    await shots('refused');

    await typePath(`${root}/project`);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction((p) => window.OmbrixChooser.appStore.getState().folder === p, path.join(root, 'project'));
    // The folder's trust question comes next, as after any folder opened.
    await page.waitForFunction(() => document.querySelector('#dialog-title')?.textContent === 'Trust the files in project?');
    await page.locator('.dialog').getByRole('button', { name: 'Open Restricted' }).click();
    await page.waitForSelector('.dialog', { state: 'detached' });
    // The system dialog's answers are the same: the folder was asked for once, as "Open Folder".
    const state = await hook(server, 'state');
    assert.equal(state.dialogs.at(-1).title, 'Open Folder');
    assert.equal(state.waitingDialogs, 0);
  });

  it('opens a file from its row, lists hidden files on request, and cancels with Escape', async () => {
    await page.keyboard.press('Control+O');

    await page.waitForSelector('.chooser');
    // It starts in the open folder.
    await page.waitForFunction(() => document.querySelector('.chooser-field')?.value !== '');
    assert.equal(await field().inputValue(), `${path.join(root, 'project')}/`);
    await page.waitForFunction(() => document.querySelectorAll('.chooser-row').length === 4);
    assert.deepEqual(await rows(), ['src', 'data.json', 'notes-old.md', 'notes.md']);
    await page.locator('.chooser .dialog-check input').check();
    await page.waitForFunction(() => document.querySelectorAll('.chooser-row').length === 5);
    assert.ok((await rows()).includes('.env'));
    await page.locator('.chooser .dialog-check input').uncheck();

    // Typing narrows the rows to the names that start with it; arrows pick one.
    await field().press('End');
    await field().pressSequentially('notes', { delay: 5 });
    await page.waitForFunction(() => document.querySelectorAll('.chooser-row').length === 2);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await field().inputValue(), path.join(root, 'project', 'notes.md'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction(() => window.OmbrixChooser.appStore.getState().docs.some((d) => d.name === 'notes.md'));

    // A double-click on a folder goes into it, on a file opens it.
    await page.keyboard.press('Control+O');
    await page.waitForSelector('.chooser-row');
    await page.locator('.chooser-row', { hasText: 'src' }).dblclick();
    await page.waitForFunction(() => [...document.querySelectorAll('.chooser-name')].some((n) => n.textContent === 'main.ts'));
    await page.locator('.chooser-row', { hasText: 'main.ts' }).dblclick();
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction(() => window.OmbrixChooser.appStore.getState().docs.some((d) => d.name === 'main.ts'));

    // Escape cancels: nothing opens, and no shortcut of the page behind runs meanwhile.
    const tabs = await store((s) => s.docs.length);
    await page.keyboard.press('Control+O');
    await page.waitForSelector('.chooser');
    await page.keyboard.press('Control+N');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.chooser', { state: 'detached' });
    assert.equal(await store((s) => s.docs.length), tabs);
  });

  it('says why a folder cannot be listed', async () => {
    await page.keyboard.press('Control+O');
    await page.waitForSelector('.chooser');
    await typePath(`${root}/project/notes.md/`);
    await page.waitForSelector('.chooser-note.error');
    assert.match(await page.textContent('.chooser-note.error'), /notes\.md/);
    await typePath(`${root}/empty/`);
    await page.waitForFunction(() => document.querySelector('.chooser-note')?.textContent === 'This folder is empty.');
    await shots('empty-folder');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.chooser', { state: 'detached' });
  });

  it('saves as a typed name, asks before replacing, and refuses a control character', async () => {
    await run('file.new');
    await page.waitForFunction(() => window.OmbrixChooser.appStore.getState().docs.some((d) => d.name.startsWith('Untitled')));
    const id = await store((s) => s.activeId);
    await E((id) => window.OmbrixChooser.editor.dispatchTo(id, { changes: { from: 0, insert: 'saved text\n' }, userEvent: 'input.type' }), id);
    await page.keyboard.press('Control+Shift+S');
    await page.waitForSelector('.chooser');
    assert.equal(await page.textContent('.chooser .btn-primary'), 'Save');
    // An untitled tab's name is offered in the open folder, once the folder is known.
    await page.waitForFunction(() => document.querySelector('.chooser-field')?.value !== '');
    assert.match(await field().inputValue(), new RegExp(`^${path.join(root, 'project')}/Untitled-\\d+$`));

    await typePath(`${root}/project/bad`);
    await field().press('Control+A');
    await page.keyboard.insertText(`${root}/project/bad\u0001name.txt`);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.chooser-problem')?.textContent !== '');
    assert.equal(await problem(), 'A file name cannot hold control characters.');
    await typePath(`${root}/missing/new.txt`);
    await page.keyboard.press('Enter');
    await page.waitForFunction((t) => document.querySelector('.chooser-problem')?.textContent === t, `The folder "${root}/missing" does not exist.`);

    const target = path.join(root, 'project', 'notes-old.md');
    await typePath(`${root}/project/`);
    await page.locator('.chooser-row', { hasText: 'notes-old.md' }).click();
    assert.equal(await field().inputValue(), target);
    await shots('save');
    await page.locator('.chooser .btn-primary').click();
    await page.waitForFunction(() => document.querySelector('#dialog-title')?.textContent === 'Confirm Save As');
    assert.equal(await page.textContent('#dialog-message'), 'A file named "notes-old.md" already exists. Do you want to replace it?');
    await page.locator('.dialog:not(.chooser)').getByRole('button', { name: 'Cancel' }).click();
    assert.equal(readFileSync(target, 'utf8'), '# Old\n');
    assert.ok(await page.locator('.chooser').isVisible(), 'the chooser stays for another name');

    const fresh = path.join(root, 'project', 'saved.txt');
    await typePath(fresh);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction((p) => window.OmbrixChooser.appStore.getState().docs.some((d) => d.path === p && !d.dirty), fresh);
    assert.match(readFileSync(fresh, 'utf8'), /^saved text\r?\n$/);
    assert.ok(!existsSync(path.join(root, 'project', 'bad\u0001name.txt')));
  });

  it('compares the active file with one chosen in the chooser', async () => {
    await page.keyboard.press('Control+O');
    await page.waitForSelector('.chooser');
    await typePath(path.join(root, 'other', 'left.txt'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction(() => {
      const s = window.OmbrixChooser.appStore.getState();
      return s.docs.find((d) => d.id === s.activeId)?.name === 'left.txt';
    });
    await run('compare.activeWith');
    await page.waitForSelector('.chooser');
    await typePath(path.join(root, 'other', 'right.txt'));
    await page.keyboard.press('Enter');
    await page.waitForSelector('.chooser', { state: 'detached' });
    await page.waitForFunction(() => {
      const s = window.OmbrixChooser.appStore.getState();
      return s.docs.find((d) => d.id === s.activeId)?.kind === 'diff';
    });
    assert.deepEqual(problems, []);
  });
});

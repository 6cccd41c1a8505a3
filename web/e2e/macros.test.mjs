// Keyboard macros as a person records and plays them: keys typed into the real editor,
// Ctrl+Shift+R and a bound chord through the page's key routing, playback from the panel
// and the commands, and saving, renaming and overwriting checked in the macros folder on
// disk. Screenshots of the Macros panel light and dark go to test-results/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, setTheme, shots as takeShots, startServer } from './harness.mjs';
import { clearToasts, editorText, newText, openScriptsApp, run, setSettings, state, toastSeen } from './scripts-layer.mjs';

const RESULTS = path.join(WEB, 'test-results');
const PANEL = 'aside.panel-macros';
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 200 });
const setMacros = (page, macros) => page.evaluate((list) => window.OmbrixApp.appStore.getState().set({ macros: list, activeMacroId: list[0]?.id ?? null }), macros);
const key = (k, code = k, mods = {}) => ({ type: 'key', key: k, code, ctrl: false, shift: false, alt: false, meta: false, ...mods });

describe('keyboard macros', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let folder;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    folder = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'macros');
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'Stored.macro.json'), JSON.stringify({ steps: [{ type: 'input', text: 'x' }], createdAt: 1 }, null, 2));
    writeFileSync(path.join(folder, 'broken.macro.json'), '{ not json');
    writeFileSync(path.join(folder, 'nosteps.macro.json'), '{"createdAt": 3}');
    writeFileSync(
      path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'macros.json'),
      JSON.stringify([{ name: 'Legacy/one', steps: [{ type: 'input', text: 'L' }], createdAt: 7 }, { name: 'Stored', steps: [], createdAt: 8 }]),
    );
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page } = await openScriptsApp(browser, server, { width: 1200, height: 780 }));
    await setSettings(page, { confirmRuns: false });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('loads the macro files of the folder, skipping those that are not macros', async () => {
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().macrosFolder !== null);
    assert.deepEqual(await state(page, (s) => s.macros.map((m) => m.name)), ['Legacy_one', 'Stored']);
    // The older store moved in: its entry written, an existing file of the same name kept.
    assert.equal(readFileSync(path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'macros.json'), 'utf8'), '');
    assert.deepEqual(JSON.parse(readFileSync(path.join(folder, 'Legacy_one.macro.json'), 'utf8')), { steps: [{ type: 'input', text: 'L' }], createdAt: 7 });
    assert.deepEqual(JSON.parse(readFileSync(path.join(folder, 'Stored.macro.json'), 'utf8')).steps, [{ type: 'input', text: 'x' }]);
  });

  it('records typing, a key and a bound chord as three steps', async () => {
    await newText(page, 'line', 'rec.txt');
    await page.keyboard.press('End');
    await page.keyboard.press('Control+Shift+R');
    await toastSeen(page, 'Recording macro… press Ctrl+Shift+R to stop.');
    await page.keyboard.type('abc');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Control+Shift+D');
    assert.equal(await state(page, (s) => s.recordingSteps), 3);
    await page.keyboard.press('Control+Shift+R');
    const macro = await state(page, (s) => s.macros[0]);
    assert.equal(macro.name, 'Macro 3');
    assert.deepEqual(macro.steps, [
      { type: 'input', text: 'abc' },
      key('ArrowLeft'),
      { type: 'command', id: 'edit.duplicateLine' },
    ]);
    await toastSeen(page, 'Recorded 3 steps as "Macro 3". Save it in the Macros panel to keep it.');

    // The panel while recording (the theme switches of the pictures are recorded too: this
    // recording is dropped afterwards).
    await page.click('.cm-content');
    await page.keyboard.press('Control+Shift+R');
    await run(page, 'macro.panel');
    await page.waitForSelector(`${PANEL} .macro-recording`);
    await clearToasts(page);
    await takeShots(page, path.join(RESULTS, 'macros-recording'), { theme: (t) => theme(page, t) });
    await page.evaluate(() => window.OmbrixApp.appStore.getState().set({ recording: false, recordingSteps: 0 }));
  });

  it('plays 100 steps as one undo step, and Ctrl+Z inside the macro undoes its own step', async () => {
    const steps = Array.from({ length: 100 }, (_v, i) => (i % 2 === 0 ? { type: 'input', text: 'w' } : key('ArrowRight')));
    await setMacros(page, [{ id: 'm-hundred', name: 'Hundred', steps, createdAt: 1, unsaved: true }]);
    await newText(page, 'x'.repeat(60), 'hundred.txt');
    await page.keyboard.type('>');
    await run(page, 'macro.play', 'm-hundred');
    const played = await editorText(page);
    assert.equal(played.length, 61 + 50);
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), `>${'x'.repeat(60)}`);

    await setMacros(page, [
      { id: 'm-undo', name: 'Undo inside', steps: [{ type: 'input', text: 'one' }, { type: 'input', text: ' two' }, key('z', 'KeyZ', { ctrl: true }), { type: 'input', text: '!' }], createdAt: 1, unsaved: true },
    ]);
    await newText(page, '', 'undo.txt');
    await page.keyboard.type('mine ');
    await run(page, 'macro.play', 'm-undo');
    assert.equal(await editorText(page), 'mine one!');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), 'mine ');
  });

  it('plays to the end over 50 lines, and once for a macro that does not move down', async () => {
    const lines = Array.from({ length: 50 }, (_v, i) => `row ${i + 1}`).join('\n');
    await setMacros(page, [
      { id: 'm-down', name: 'Down', steps: [key('End'), { type: 'input', text: ';' }, key('ArrowDown')], createdAt: 1, unsaved: true },
      { id: 'm-still', name: 'Still', steps: [{ type: 'input', text: '.' }], createdAt: 1, unsaved: true },
    ]);
    await newText(page, lines, 'rows.txt');
    await clearToasts(page);
    await run(page, 'macro.play', { id: 'm-down', toEnd: true });
    assert.equal(await toastSeen(page, 'Played 50 times'), 'success');
    assert.ok((await editorText(page)).split('\n').every((l) => l.endsWith(';')));
    await newText(page, 'a\nb', 'still.txt');
    await run(page, 'macro.play', { id: 'm-still', toEnd: true });
    await toastSeen(page, 'Played 1 time');
    assert.equal(await editorText(page), '.a\nb');
  });

  it('saves, renames and refuses a silent overwrite, checked on disk', async () => {
    await setMacros(page, [{ id: 'm-save', name: 'Fix: a/b', steps: [{ type: 'input', text: 's' }], createdAt: 42, unsaved: true }]);
    await run(page, 'macro.panel');
    await page.waitForSelector(`${PANEL} .macro-card.selected`);
    assert.equal(await page.locator(`${PANEL} .macro-file`).textContent(), 'Saved as Fix_ a_b.macro.json');
    await page.click(`${PANEL} [aria-label="Save macro"]`);
    await toastSeen(page, `Saved ${path.join(folder, 'Fix_ a_b.macro.json')}`);
    assert.deepEqual(JSON.parse(readFileSync(path.join(folder, 'Fix_ a_b.macro.json'), 'utf8')), { steps: [{ type: 'input', text: 's' }], createdAt: 42 });

    // Renamed: the new file is written and the old one removed.
    await page.fill(`${PANEL} .macro-name`, 'Renamed');
    await page.locator(`${PANEL} .macro-name`).press('Enter');
    await page.click(`${PANEL} [aria-label="Save macro"]`);
    await toastSeen(page, `Saved ${path.join(folder, 'Renamed.macro.json')}`);
    assert.ok(existsSync(path.join(folder, 'Renamed.macro.json')));
    assert.ok(!existsSync(path.join(folder, 'Fix_ a_b.macro.json')));

    // Renamed onto a file that exists: asked first; Cancel keeps both files as they were.
    await page.fill(`${PANEL} .macro-name`, 'Stored');
    await page.locator(`${PANEL} .macro-name`).press('Enter');
    await page.click(`${PANEL} [aria-label="Save macro"]`);
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Overwrite existing macro?');
    await page.click('.dialog button:has-text("Cancel")');
    assert.deepEqual(JSON.parse(readFileSync(path.join(folder, 'Stored.macro.json'), 'utf8')).steps, [{ type: 'input', text: 'x' }]);
    assert.ok(existsSync(path.join(folder, 'Renamed.macro.json')));
    await page.click(`${PANEL} [aria-label="Save macro"]`);
    await page.click('.dialog button:has-text("Overwrite")');
    await toastSeen(page, `Saved ${path.join(folder, 'Stored.macro.json')}`);
    assert.deepEqual(JSON.parse(readFileSync(path.join(folder, 'Stored.macro.json'), 'utf8')).steps, [{ type: 'input', text: 's' }]);
    assert.deepEqual(readdirSync(folder).filter((f) => f.endsWith('.macro.json')).sort(), ['Legacy_one.macro.json', 'Stored.macro.json', 'broken.macro.json', 'nosteps.macro.json']);

    // A leading dot would hide the file from the folder's list: it becomes "_".
    await setMacros(page, [{ id: 'm-dot', name: '.hidden', steps: [], createdAt: 1, unsaved: true }]);
    await page.click(`${PANEL} [aria-label="Save macro"]`);
    await toastSeen(page, `Saved ${path.join(folder, '_hidden.macro.json')}`);
  });

  it('always asks before a macro from a folder that is not trusted, and plays nothing on Cancel', async () => {
    const outside = path.join(profile.root, 'project-macros');
    mkdirSync(outside, { recursive: true });
    writeFileSync(path.join(outside, 'Foreign.macro.json'), JSON.stringify({ steps: [{ type: 'input', text: 'F' }], createdAt: 1 }));
    await setSettings(page, { macrosDir: outside });
    await page.waitForFunction((f) => window.OmbrixApp.appStore.getState().macrosFolder === f, outside);
    await newText(page, 'own', 'own.txt');
    const playing = run(page, 'macro.play', path.join(outside, 'Foreign.macro.json'));
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Run macro "Foreign"?');
    assert.match(await page.locator('.dialog p').first().textContent(), /^1 recorded step\. This will edit own\.txt\./);
    await page.click('.dialog button:has-text("Cancel")');
    assert.equal(await playing, false);
    assert.equal(await editorText(page), 'own');
    await setSettings(page, { macrosDir: '' });
    await page.waitForFunction((f) => window.OmbrixApp.appStore.getState().macrosFolder === f, folder);
  });

  it('shows the panel with a selected macro and its steps', async () => {
    await setMacros(page, [
      { id: 'm-show', name: 'Wrap in quotes', steps: [key('Home'), { type: 'input', text: '"' }, key('End'), { type: 'input', text: '",' }, key('ArrowDown'), { type: 'command', id: 'edit.duplicateLine' }], createdAt: 1, unsaved: true },
      { id: 'm-other', name: 'Other', steps: [{ type: 'input', text: 'x' }], createdAt: 1, path: path.join(folder, 'Other.macro.json'), unsaved: false },
    ]);
    await newText(page, 'a\nb', 'show.txt');
    await run(page, 'macro.panel');
    await page.waitForSelector(`${PANEL} .macro-step`);
    assert.equal(await page.locator(`${PANEL} .macro-step`).count(), 6);
    assert.equal(await page.locator(`${PANEL} .macro-step-text`).nth(5).textContent(), 'Command: Duplicate Line Down');
    await clearToasts(page);
    await takeShots(page, path.join(RESULTS, 'macros-panel'), { theme: (t) => theme(page, t) });
    await setMacros(page, []);
    await page.waitForSelector(`${PANEL} .macro-empty`);
    await takeShots(page, path.join(RESULTS, 'macros-empty'), { theme: (t) => theme(page, t) });
  });
});

// Terminals as a person uses them: the real interface (its entry module bundled by the
// test so that the test reaches its store), real shells in pseudo terminals of the
// real back end, typed into through xterm.js and read back from its screen. Screenshots
// of the panel in the light and dark themes go to test-results/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, setTheme, shots as takeShots, startServer } from './harness.mjs';
import { openApp, run, screenOf, state, typeInto, waitForScreen } from './terminal-layer.mjs';

const RESULTS = path.join(WEB, 'test-results');
// The shells' prompt (the profile's .bashrc sets it), as a row of the screen.
const PROMPT = /^\$$/m;


/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(RESULTS, `terminal-${name}`), { theme: (t) => theme(page, t) });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp' });

const terminals = (page) => state(page, (s) => s.terminals.list.map((t) => ({ id: t.id, name: t.name, group: t.group, exitCode: t.exitCode })));

describe('terminals in the page', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let work;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    work = path.join(profile.root, 'work');
    mkdirSync(work);
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openApp(browser, server));
    // New terminals start here (the open folder), with a plain prompt of their own.
    await page.evaluate((folder) => window.OmbrixApp.appStore.getState().set({ folder }), work);
    writeFileSync(path.join(profile.env.HOME, '.bashrc'), "PS1='$ '\n");
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('opens a terminal, runs what is typed and shows its output', async () => {
    assert.equal(await run(page, 'terminal.new'), true);
    const [first] = await terminals(page);
    assert.ok(first, 'a panel terminal');
    await page.waitForSelector('.bottom-panel .terminal-view .xterm-rows');
    await waitForScreen(page, first.id, PROMPT);
    await typeInto(page, first.id, 'echo "answer=$((6 * 7))" && pwd\n');
    const screen = await waitForScreen(page, first.id, /answer=42/);
    assert.match(screen, new RegExp(`^${work.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm'));
    // Colours of the theme's terminal variables.
    const colours = await page.evaluate(() => {
      const view = document.querySelector('.terminal-view .xterm-viewport');
      return { bg: getComputedStyle(view).backgroundColor, term: getComputedStyle(document.documentElement).getPropertyValue('--term-bg').trim() };
    });
    assert.ok(colours.bg !== 'rgba(0, 0, 0, 0)', JSON.stringify(colours));
  });

  it('splits a terminal beside the first and closes the split pane again', async () => {
    const [first] = await terminals(page);
    await run(page, 'terminal.split');
    const list = await terminals(page);
    assert.equal(list.length, 2);
    assert.equal(list[1].group, list[0].group);
    const second = list[1].id;
    await waitForScreen(page, second, PROMPT);
    await typeInto(page, second, 'echo "second pane"\n');
    await waitForScreen(page, second, /^second pane$/m);
    // Both panes side by side, with a divider between them.
    const boxes = await page.evaluate(() =>
      [...document.querySelectorAll('.terminal-pane:not([hidden])')].map((p) => p.getBoundingClientRect().toJSON()),
    );
    assert.equal(boxes.length, 2);
    assert.ok(boxes[0].right <= boxes[1].left + 1 && Math.abs(boxes[0].top - boxes[1].top) < 1, JSON.stringify(boxes));
    assert.equal(await page.locator('.terminal-divider').count(), 1);
    assert.equal(await page.getAttribute('.terminal-divider', 'aria-label'), 'Resize Bash and Bash');

    // Dragging the divider to the right widens the left pane.
    const divider = await page.locator('.terminal-divider').boundingBox();
    await page.mouse.move(divider.x, divider.y + divider.height / 2);
    await page.mouse.down();
    await page.mouse.move(divider.x + 120, divider.y + divider.height / 2, { steps: 4 });
    await page.mouse.up();
    const widths = await page.evaluate(() =>
      [...document.querySelectorAll('.terminal-pane:not([hidden])')].map((p) => p.getBoundingClientRect().width),
    );
    assert.ok(widths[0] > widths[1] + 150, JSON.stringify(widths));
    await page.dblclick('.terminal-divider');
    const equal = await state(page, (s) => s.terminals.list.map((t) => t.size));
    assert.deepEqual(equal, [1, 1]);

    // The list marks the group and names each terminal's folder.
    await page.waitForSelector('.terminal-row.group-first');
    await page.waitForSelector('.terminal-row.group-last');
    await shots(page, 'split');

    await page.hover(`#row-${second}`);
    await page.click(`#row-${second} [aria-label="Kill this terminal"]`);
    assert.deepEqual((await terminals(page)).map((t) => t.id), [first.id]);
    assert.equal(await page.locator('.terminal-pane:not([hidden])').count(), 1);
  });

  it('renames a terminal from its row', async () => {
    const [first] = await terminals(page);
    await page.dblclick(`#row-${first.id}`);
    const field = page.locator('.terminal-rename');
    await field.fill('  build   watcher  ');
    await field.press('Enter');
    assert.equal((await terminals(page))[0].name, 'build watcher');
    await page.dblclick(`#row-${first.id}`);
    await page.locator('.terminal-rename').fill('   ');
    await page.locator('.terminal-rename').press('Enter');
    assert.equal((await terminals(page))[0].name, 'build watcher');
  });

  it('takes its keys in the terminal and in the list, and offers its menus', async () => {
    const [first] = await terminals(page);
    await page.click(`.terminal-view[data-view-id="${first.id}"] .xterm-screen`);
    await page.keyboard.press('Control+Shift+Digit5');
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().terminals.list.length === 2);
    const [, second] = await terminals(page);
    assert.equal(await state(page, (s) => s.terminals.activeId), second.id);
    await waitForScreen(page, second.id, PROMPT);
    await page.click(`.terminal-view[data-view-id="${second.id}"] .xterm-screen`);
    await page.keyboard.press('Control+PageDown');
    assert.equal(await state(page, (s) => s.terminals.activeId), first.id);
    // The switched-to terminal takes the focus in the next frame: the list is focused after that.
    await page.waitForFunction((id) => document.activeElement?.closest('.terminal-view')?.getAttribute('data-view-id') === id, first.id);

    // The list: Down moves on (wrapping), Delete kills the active terminal.
    await page.focus('.terminal-list');
    await page.keyboard.press('ArrowDown');
    assert.equal(await state(page, (s) => s.terminals.activeId), second.id);
    await page.keyboard.press('ArrowDown');
    assert.equal(await state(page, (s) => s.terminals.activeId), first.id);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Delete');
    assert.deepEqual((await terminals(page)).map((t) => t.id), [first.id]);

    // The menus: every installed shell by name, and the Run entries with their state.
    await page.click('[aria-label="More ways to open a terminal"]');
    await page.waitForSelector('.terminal-menu [role="menuitem"]:focus');
    const entries = await page.locator('.terminal-menu [role="menuitem"]').allTextContents();
    assert.ok(entries.includes('Bash') && entries.includes('New Terminal as an Editor Tab'), entries.join(' | '));
    await shots(page, 'new-menu');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.terminal-menu').count(), 0);
    await page.click('.terminal-run');
    const run = await page.locator('.terminal-menu [role="menuitem"]').evaluateAll((items) =>
      items.map((i) => ({ label: i.querySelector('.menu-label').textContent, disabled: i.disabled })),
    );
    assert.deepEqual(run.map((r) => r.label), ['Run Selected Text', 'Run Active File', 'Go to Folder of Active File', 'Paste Path of Active File']);
    await page.keyboard.press('Escape');
    await page.click(`#row-${first.id}`, { button: 'right' });
    const rowMenu = await page.locator('.terminal-menu [role="menuitem"] .menu-label').allTextContents();
    assert.deepEqual(rowMenu, ['Rename…', 'Split', 'Clear', 'Kill', 'Kill All Terminals']);
    await shots(page, 'row-menu');
    await page.keyboard.press('Escape');
  });

  it('runs a file whose name holds quotes and $(...) and nothing else', async () => {
    const [first] = await terminals(page);
    const name = `it's $(touch pwned-a) \`touch pwned-b\` "q".sh`;
    const file = path.join(work, name);
    writeFileSync(file, 'echo "ran with $# arguments from $(basename "$0")"\n');
    const opened = await page.evaluate((p) => window.OmbrixApp.openPath(p).then((d) => d?.id ?? null), file);
    assert.ok(opened, 'the file opened in a tab');
    assert.equal(await run(page, 'terminal.runFile'), true);
    const screen = await waitForScreen(page, first.id, /ran with 0 arguments from it's/);
    assert.ok(screen.includes(`bash '`), screen);
    await page.waitForTimeout(300);
    assert.deepEqual(readdirSync(work).filter((f) => f.startsWith('pwned')), []);
    assert.ok(!existsSync(path.join(profile.env.HOME, 'pwned-a')));

    // Pasting the path puts it on the command line as one word, without Enter.
    await typeInto(page, first.id, "printf '<%s>\\n' ");
    assert.equal(await run(page, 'terminal.pastePath'), true);
    await typeInto(page, first.id, '\n');
    await waitForScreen(page, first.id, /^<.*\/it's \$\(touch pwned-a\) `touch pwned-b` "q"\.sh>$/m);
    assert.deepEqual(readdirSync(work).filter((f) => f.startsWith('pwned')), []);
  });

  it('refuses to type a path with a line break', async () => {
    const [first] = await terminals(page);
    const file = path.join(work, 'two\nlines.sh');
    writeFileSync(file, 'echo bad\n');
    const before = await screenOf(page, first.id);
    await page.evaluate((p) => window.OmbrixApp.openPath(p), file);
    assert.equal(await run(page, 'terminal.runFile'), false);
    await page.waitForSelector('text=would act on as they are typed');
    assert.equal(await screenOf(page, first.id), before);
  });

  it('shows an ended shell and starts it again with Enter; a clean exit removes it', async () => {
    const [first] = await terminals(page);
    await typeInto(page, first.id, 'exit 3\n');
    await page.waitForFunction(() => document.querySelector('.terminal-row.ended .terminal-row-where')?.textContent === 'exit 3');
    await waitForScreen(page, first.id, /Bash ended \(exit code 3\)\. Press Enter to start it again\./);
    assert.equal((await terminals(page))[0].exitCode, 3);
    await typeInto(page, first.id, '\n');
    await waitForScreen(page, first.id, PROMPT);
    await page.waitForFunction(() => document.querySelector('.terminal-row.ended') === null);

    await typeInto(page, first.id, 'exit\n');
    await page.waitForSelector('.terminal-row', { state: 'detached' });
    assert.equal(await state(page, (s) => s.bottomVisible), false);
  });

  it('finds text, and the empty panel offers a new terminal', async () => {
    await run(page, 'terminal.pin');
    assert.equal(await state(page, (s) => s.terminalPinned && s.bottomVisible && s.bottomTab === 'terminal'), true);
    await page.waitForSelector('.terminal-empty');
    await shots(page, 'empty');
    await page.click('.terminal-empty button');
    const [term] = await terminals(page);
    await waitForScreen(page, term.id, PROMPT);
    await typeInto(page, term.id, 'printf "needle one\\nhay\\n"\n');
    await waitForScreen(page, term.id, /^hay$/m);
    await run(page, 'terminal.find');
    await page.locator('[aria-label="Find in terminal"]').fill('needle');
    assert.equal(await page.locator('.terminal-find.no-match').count(), 0);
    await page.locator('[aria-label="Find in terminal"]').fill('nothing-like-it');
    await page.waitForSelector('.terminal-find.no-match');
    await shots(page, 'find');
    await page.locator('[aria-label="Find in terminal"]').press('Escape');
    assert.equal(await state(page, (s) => s.terminals.finding), false);

    await run(page, 'terminal.kill');
    // Pinned: the empty panel stays.
    assert.equal(await state(page, (s) => s.bottomVisible), true);
    await run(page, 'terminal.pin');
  });

  it('runs a shell in an editor tab that closes when the shell ends normally', async () => {
    assert.equal(await run(page, 'terminal.newTab'), true);
    const tab = await state(page, (s) => s.docs.find((d) => d.kind === 'terminal'));
    assert.equal(tab.name, 'Bash · work');
    assert.equal(await state(page, (s) => s.activeId), tab.id);
    await waitForScreen(page, tab.id, PROMPT);
    await typeInto(page, tab.id, 'echo "in a tab"\n');
    await waitForScreen(page, tab.id, /^in a tab$/m);
    // The sixteen colours as programs use them, to be read in both themes.
    await typeInto(page, tab.id, "for c in 30 31 32 33 34 35 36 37 90 91 92 93 94 95 96 97; do printf '\\033[%sm%s \\033[0m' $c colour$c; done; echo\n");
    await waitForScreen(page, tab.id, /colour97/);
    await shots(page, 'tab');
    await typeInto(page, tab.id, 'exit\n');
    await page.waitForFunction((id) => !window.OmbrixApp.appStore.getState().docs.some((d) => d.id === id), tab.id);
  });

  it('reported no page errors', () => {
    assert.deepEqual(problems, []);
  });
});

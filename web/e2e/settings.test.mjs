// The Settings page and the Keyboard Shortcuts tab as a person uses them: the whole
// interface in Chromium against the real back end, settings.json read from disk.
//
// The page comes without its entry module and the test loads the interface's own entry
// (app/main.tsx) that it bundled, so the same code runs and the store can be read.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path, { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, readUntil, setTheme, shots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'settings');
mkdirSync(SHOTS, { recursive: true });

const LAYER_SOURCE = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
export { appStore, runCommand };
`;

let browser;
let layer;

before(async () => {
  browser = await launchBrowser();
  layer = await bundle(LAYER_SOURCE, 'OmbrixSettings');
});

after(async () => {
  await browser?.close();
});

async function load(page) {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  if (layer.css) await page.addStyleTag({ content: layer.css });
  await page.evaluate(layer.js);
  await page.waitForSelector('.app .statusbar');
  await page.waitForFunction(() => window.OmbrixSettings.appStore.getState().settingsLoaded);
}

async function openApp() {
  const profile = makeProfile();
  const work = join(profile.root, 'work');
  mkdirSync(work);
  const server = await startServer({ profile, cwd: work });
  const opened = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 800 } });
  await load(opened.page);
  const file = join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'settings.json');
  const close = async () => {
    await opened.context.close();
    await server.stop();
    profile.remove();
  };
  return { ...opened, server, profile, file, close };
}

/** settings.json once it holds what `wanted` says (it is written 300 ms after the last change). */
async function onDisk(file, wanted) {
  // A read between writes, or before the first, fails: it is read again.
  const last = await readUntil(() => JSON.parse(readFileSync(file, 'utf8')), wanted, { timeoutMs: 6_000, everyMs: 100 }).catch(() => undefined);
  if (last === undefined || !wanted(last)) assert.fail(`settings.json never matched: ${JSON.stringify(last)}`);
  return last;
}

const row = (page, id) => page.locator(`.pref-row[data-row="${id}"]`);

/** Shows the Settings panel (Ctrl+, when it is not shown); showing it focuses the filter. */
async function openSettings(page) {
  if (await page.locator('.pref-page input[aria-label="Filter settings"]').isVisible()) return;
  await page.keyboard.press('Control+,');
  await page.waitForSelector('.pref-page input[aria-label="Filter settings"]', { state: 'visible' });
  await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Filter settings');
}

describe('the Settings page', { timeout: 240_000 }, () => {
  it('clamps number fields, steps back to the previous setting, filters, counts, keeps them after a reload and resets all', async () => {
    const { page, file, close } = await openApp();
    try {
      await page.keyboard.press('Control+N');
      await page.waitForSelector('.cm-content');
      await openSettings(page);
      const tab = row(page, 'tabSize').locator('input');
      for (const [typed, applied] of [['0', 1], ['4.6', 5]]) {
        await tab.fill(typed);
        await tab.press('Enter');
        assert.equal(await tab.inputValue(), String(applied));
        assert.equal(await tab.getAttribute('title'), 'Clamped to 1–16');
        assert.equal((await onDisk(file, (s) => s.tabSize === applied)).tabSize, applied);
      }
      // Bad input puts the shown value back and writes nothing.
      for (const typed of ['', 'abc']) {
        await tab.fill(typed);
        await tab.press('Enter');
        assert.equal(await tab.inputValue(), '5');
      }
      await tab.fill('1e9');
      await tab.press('Enter');
      assert.equal((await onDisk(file, (s) => s.tabSize === 16)).tabSize, 16);

      // The theme twice, then one step back.
      const theme = row(page, 'theme');
      await theme.locator('button:has-text("Dark")').click();
      await theme.locator('button:has-text("Light")').click();
      const previous = theme.getByRole('button', { name: 'Use previous setting' });
      assert.equal(await previous.getAttribute('title'), 'Use previous setting (dark)');
      await previous.click();
      assert.equal((await onDisk(file, (s) => s.theme === 'dark')).theme, 'dark');
      assert.equal(await previous.getAttribute('title'), 'Use previous setting (light)');
      assert.equal(await theme.getByRole('button', { name: 'Restore default' }).getAttribute('title'), 'Restore default (system)');
      // Arrow keys move the choice round.
      await theme.locator('[aria-checked="true"]').focus();
      await page.keyboard.press('ArrowRight');
      assert.equal((await onDisk(file, (s) => s.theme === 'system')).theme, 'system');
      await theme.locator('button:has-text("Dark")').click();

      // A switch is applied to the editor at once.
      await row(page, 'wordWrap').getByRole('switch').click();
      await page.waitForSelector('.cm-content.cm-lineWrapping');
      await onDisk(file, (s) => s.wordWrap === true);

      // The filter: the Editor section with its Word wrap row, the match marked, and the
      // shortcuts row for the command that matches too.
      await page.fill('input[aria-label="Filter settings"]', 'wrap');
      assert.deepEqual(await page.locator('.pref-chip').allTextContents(), ['Editor', 'Shortcuts']);
      assert.deepEqual(await page.locator('.pref-row').evaluateAll((els) => els.map((e) => e.dataset.row)), ['wordWrap', 'keybindings']);
      assert.deepEqual(await page.locator('.pref-row[data-row="wordWrap"] mark').allTextContents(), ['wrap']);
      assert.equal(await row(page, 'keybindings').locator('[data-summary]').textContent(), '2 commands match “wrap”');
      await shots(page, join(SHOTS, 'settings-filter'), { theme: (t) => setTheme(page, t, { via: 'attribute' }) });
      await page.press('input[aria-label="Filter settings"]', 'Escape');
      assert.equal(await page.inputValue('input[aria-label="Filter settings"]'), '');
      await page.fill('input[aria-label="Filter settings"]', 'zzz');
      assert.equal(await page.locator('.pref-empty').textContent(), 'No settings match “zzz”');
      await page.fill('input[aria-label="Filter settings"]', '');

      // Modified: tab size, theme and word wrap.
      const modified = page.locator('button.pref-modified');
      assert.equal(await modified.textContent(), 'Modified (3)');
      await modified.click();
      assert.deepEqual(await page.locator('.pref-row').evaluateAll((els) => els.map((e) => e.dataset.row)), ['theme', 'tabSize', 'wordWrap']);
      await modified.click();
      await page.locator('.pref-list').evaluate((el) => el.scrollTo({ top: 0 }));
      await shots(page, join(SHOTS, 'settings-page'), { theme: (t) => setTheme(page, t, { via: 'attribute' }) });

      // A collapsed section stays collapsed after a reload; the settings stay too.
      await page.click('.pref-section[data-section="git"] .pref-section-head');
      await page.reload();
      await page.waitForFunction(() => document.querySelector('link[rel="modulepreload"][href*="/assets/shell-"]') !== null);
      await page.evaluate(async () => {
        const { href } = document.querySelector('link[rel="modulepreload"][href*="/assets/shell-"]');
        window.__e2eShell = await import(href);
      });
      await load(page);
      await openSettings(page);
      assert.equal(await row(page, 'tabSize').locator('input').inputValue(), '16');
      assert.equal(await row(page, 'theme').locator('[aria-checked="true"]').textContent(), 'Dark');
      assert.equal(await page.locator('.pref-section[data-section="git"] .pref-section-head').getAttribute('aria-expanded'), 'false');
      assert.equal(await row(page, 'gitCompareBranch').count(), 0);
      await page.click('.pref-section[data-section="git"] .pref-section-head');

      // Reset all, after asking.
      await row(page, 'resetAll').locator('button:has-text("Reset all…")').click();
      await page.waitForSelector('.dialog');
      await page.click('.dialog .actions button:has-text("Reset all")');
      const reset = await onDisk(file, (s) => s.tabSize === 4 && s.theme === 'system' && s.wordWrap === false);
      assert.deepEqual(reset.keybindings, {});
      await page.waitForSelector('.toast .msg:has-text("Settings reset to defaults")');
      assert.equal(await modified.textContent(), 'Modified (0)');
    } finally {
      await close();
    }
  });

  it('stores the default macros folder as the empty text and says so', async () => {
    const { page, file, profile, close } = await openApp();
    try {
      await openSettings(page);
      const macros = row(page, 'macrosDir');
      const folder = join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'macros');
      await macros.locator('.pref-folder-path').click();
      await macros.locator('input').fill(join(profile.root, 'elsewhere') + '/');
      await macros.locator('input').press('Enter');
      assert.equal((await onDisk(file, (s) => s.macrosDir !== undefined && s.macrosDir !== '')).macrosDir, join(profile.root, 'elsewhere'));
      await macros.locator('.pref-folder-path').click();
      await macros.locator('input').fill(folder);
      await macros.locator('input').press('Enter');
      assert.equal((await onDisk(file, (s) => s.macrosDir === '')).macrosDir, '');
      assert.match(await macros.locator('.pref-hint').textContent(), / · default folder$/);
    } finally {
      await close();
    }
  });
});

describe('the Keyboard Shortcuts tab', { timeout: 240_000 }, () => {
  it('records keys, refuses what the checks refuse, takes keys from a conflicting command and restores them', async () => {
    const { page, file, close } = await openApp();
    try {
      await openSettings(page);
      await row(page, 'keybindings').locator('button:has-text("Edit shortcuts…")').click();
      await page.waitForSelector('.tab[aria-label="Keyboard Shortcuts"]');
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Search commands or keys');
      const footer = page.locator('.sc-footer');
      assert.match(await footer.textContent(), /^\d+ commands · none changed · double-click a row to change it$/);
      // Hidden commands are not listed until their keys change.
      assert.equal(await page.locator('.sc-row[data-command="code.foldLine"]').count(), 0);

      await page.keyboard.type('file: new file');
      const target = page.locator('.sc-row[data-command="file.new"]');
      await target.dblclick();
      const status = target.locator('.sc-status');
      assert.match(await status.textContent(), /^Press the new keys\. Enter accepts/);
      const checks = [
        ['Alt+F', 'Alt+F opens the File menu.'],
        ['Control+C', 'Ctrl+C is kept for Copy.'],
        ['F10', 'F10 opens the menu bar.'],
        ['Shift+A', 'A shortcut needs Ctrl or Alt, or a function key.'],
      ];
      for (const [press, text] of checks) {
        await page.keyboard.press(press);
        assert.equal(await status.textContent(), text);
        assert.equal(await target.locator('button:has-text("Assign")').isDisabled(), true);
        await page.keyboard.press('Backspace');
      }
      // A third combination starts anew with only itself.
      await page.keyboard.press('Control+Alt+1');
      await page.keyboard.press('Control+Alt+2');
      await page.keyboard.press('Control+Alt+3');
      assert.deepEqual(await target.locator('.sc-capture-box kbd').allTextContents(), ['Ctrl+Alt+3']);
      // Tab is never captured: it moves the focus and so ends the change.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => document.querySelector('.sc-row.editing') === null);

      // Keys of another command: the conflict is named, and assigning takes them away.
      await target.dblclick();
      await page.waitForSelector('.sc-row.editing');
      await page.keyboard.press('Control+S');
      assert.match(await status.textContent(), /^Ctrl\+S is the shortcut of .+\. Assigning it here takes it away from that command$/);
      await shots(page, join(SHOTS, 'shortcuts-conflict'), { theme: (t) => setTheme(page, t, { via: 'attribute' }) });
      await page.keyboard.press('Enter');
      const taken = await onDisk(file, (s) => s.keybindings?.['file.new'] === 'Ctrl+S');
      assert.equal(taken.keybindings['file.save'], '');
      assert.match(await footer.textContent(), / · 2 changed · /);

      // Restoring Save's default takes Ctrl+S back from New.
      await page.fill('input[aria-label="Search commands or keys"]', '');
      await page.click('button:has-text("Changed only")');
      assert.match(await footer.textContent(), /^2 of \d+ commands · 2 changed/);
      await page.locator('.sc-row[data-command="file.save"]').getByRole('button', { name: 'Restore default' }).click();
      const restored = await onDisk(file, (s) => s.keybindings?.['file.save'] === undefined);
      assert.deepEqual(restored.keybindings, { 'file.new': '' });

      // A two-key shortcut beginning with one-key keys is refused.
      await page.click('button:has-text("Changed only")');
      await page.fill('input[aria-label="Search commands or keys"]', 'file: new file');
      await target.dblclick();
      await page.keyboard.press('Control+S');
      await page.keyboard.press('Control+J');
      assert.match(await status.textContent(), /^Ctrl\+S is the shortcut of .+, so a two-key shortcut cannot start with it\.$/);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelector('.sc-row.editing') === null);

      // The Settings page counts the change and puts everything back.
      await openSettings(page);
      assert.equal(await row(page, 'keybindings').locator('[data-summary]').textContent(), '1 shortcut changed');
      await row(page, 'keybindings').locator('button:has-text("Restore all")').click();
      await page.click('.dialog .actions button:has-text("Restore")');
      assert.deepEqual((await onDisk(file, (s) => s.keybindings && Object.keys(s.keybindings).length === 0)).keybindings, {});
      await page.fill('input[aria-label="Filter settings"]', 'toggle word');
      assert.match(await row(page, 'keybindings').locator('[data-summary]').textContent(), /^\d+ commands? match “toggle word”$/);
    } finally {
      await close();
    }
  });
});

// The commands as a person uses them in the real page served by `ombrix --serve`:
// the menu bar and the command palette by keyboard and mouse, key chords, Go to
// Line, New File, zoom, and a tab's line ending and encoding, saved to real files.
// Screenshots of the open menu and palette go to test-results/commands.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path, { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'commands');
mkdirSync(SHOTS, { recursive: true });

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

/**
 * A fresh profile with a work folder, its server, and a page of the whole interface
 * with the given files of the work folder open; `close` ends them all.
 */
async function openWith(files = [], viewport = { width: 1100, height: 700 }) {
  const profile = makeProfile();
  const work = join(profile.root, 'work');
  mkdirSync(work);
  writeFileSync(join(work, 'hundred.txt'), Array.from({ length: 100 }, (_, i) => `line ${i + 1}`).join('\n'));
  writeFileSync(join(work, 'notes.txt'), 'café au lait\nsecond line\n');
  const server = await startServer({ profile, cwd: work });
  const opened = await openPage(browser, server, { viewport });
  const { page } = opened;
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForSelector('.app .statusbar');
  for (const name of files) {
    await hook(server, 'drop', { paths: [join(work, name)] });
    await page.waitForSelector(`.tab[aria-label="${name}"]`);
  }
  if (files.length > 0) await page.waitForSelector('.cm-editor .cm-content');
  // Start-up ends with the focus on the welcome page or the editor; keys sent before would race it.
  await page.waitForFunction(() => document.activeElement?.closest('.welcome, .cm-editor'));
  const close = async () => {
    await opened.context.close();
    await server.stop();
    profile.remove();
  };
  return { ...opened, profile, server, work, close };
}

const toastTexts = (page) => page.locator('.toast .msg').allTextContents();
const statusTexts = (page) => page.locator('.statusbar .status-item').allTextContents();
const fontSize = (page) => page.locator('.cm-content').evaluate((e) => parseFloat(getComputedStyle(e).fontSize));


/** Screenshots in the light and the dark theme; `show` brings back what changing the theme closed. */
/** Each state light and dark, drawn by `show` after the switch and closed by a press beside it. */
const shots = (page, name, show) =>
  takeShots(page, path.join(SHOTS, name), {
    theme: async (t) => {
      await page.keyboard.press('Escape');
      await setTheme(page, t, { settleMs: 0 });
    },
    prepare: show,
    cleanup: () => page.mouse.click(700, 650),
  });

const THEME_ITEM = '.menu-flyout .menu-item:has(.menu-label:text-is("Theme"))';

describe('the menu bar', { timeout: 240_000 }, () => {
  it('opens by mouse, switches on hover, runs an entry and closes on a press outside', async () => {
    const { page, close, problems } = await openWith();
    try {
      const menus = await page.locator('.menubar .menu-btn').allTextContents();
      assert.deepEqual(menus.slice(0, 6), ['File', 'Edit', 'Code', 'Selection', 'Find', 'View']);
      assert.ok(menus.includes('Tools') && menus.includes('Help'));
      await page.click('.menu-btn:has-text("File")');
      await page.waitForSelector('.menu-flyout');
      const first = await page.locator('.menu-flyout .menu-item').first().textContent();
      assert.match(first, /^New File\s*Ctrl\+N$/);
      // With no tab open the tab commands are greyed, the Compare submenu is not drawn at all (no compare commands yet).
      assert.ok(await page.locator('.menu-flyout .menu-item.disabled:has-text("Close Tab")').count());
      // Without recent files the submenus hold only a disabled line, so they are drawn disabled.
      assert.ok(await page.locator('.menu-flyout .menu-item.disabled:has-text("Open Recent File")').count());
      await page.hover('.menu-btn:has-text("View")');
      await page.hover(THEME_ITEM);
      await page.waitForSelector('.menu-flyout.submenu .menu-item:has-text("Dark")');
      await page.mouse.click(700, 650);
      assert.equal(await page.locator('.menu-flyout').count(), 0, 'a press outside closes the menu');
      await shots(page, 'menu-file', async () => {
        await page.click('.menu-btn:has-text("File")');
        await page.waitForSelector('.menu-flyout');
      });
      await shots(page, 'menu-view-theme', async () => {
        await page.click('.menu-btn:has-text("View")');
        await page.hover(THEME_ITEM);
        await page.waitForSelector('.menu-flyout.submenu');
      });
      await page.click('.menu-btn:has-text("File")');
      await page.click('.menu-flyout .menu-item:has-text("New File")');
      await page.waitForSelector('.tab[aria-label="Untitled-1"]');
      assert.equal(await page.locator('.menu-flyout').count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  it('works from the keyboard: Alt, Alt+letter, F10, arrows, submenus and Escape', async () => {
    const { page, close, profile } = await openWith();
    try {
      const openLabel = () => page.locator('.menu-btn.open').textContent();
      await page.keyboard.press('Alt');
      await page.waitForSelector('.menu-flyout');
      assert.equal(await openLabel(), 'File');
      await page.waitForFunction(() => document.activeElement?.textContent?.startsWith('New File'));
      await page.keyboard.press('ArrowRight');
      assert.equal(await openLabel(), 'Edit');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await openLabel(), 'Help', 'Left from the first menu wraps to the last');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.menu-flyout').count(), 0);

      await page.keyboard.press('Alt+O');
      assert.equal(await openLabel(), 'Code');
      await page.keyboard.press('F10');
      assert.equal(await page.locator('.menu-flyout').count(), 0, 'F10 closes the open menu');
      await page.keyboard.press('F10');
      assert.equal(await openLabel(), 'File');
      await page.keyboard.press('F10');

      await page.keyboard.press('Alt+Shift+F');
      await page.waitForTimeout(150);
      assert.equal(await page.locator('.menu-flyout').count(), 0, 'Alt+Shift+F opens nothing');

      // View › Theme by keys: Down to the submenu, Right opens it, Left goes back, Escape closes all.
      await page.keyboard.press('Alt+V');
      for (let i = 0; i < 20; i++) {
        const focused = await page.evaluate(() => document.activeElement?.querySelector('.menu-label')?.textContent);
        if (focused === 'Theme') break;
        await page.keyboard.press('ArrowDown');
      }
      await page.keyboard.press('ArrowRight');
      await page.waitForSelector('.menu-flyout.submenu');
      await page.waitForFunction(() => document.activeElement?.closest('.submenu') !== null);
      assert.deepEqual(await page.locator('.menu-flyout.submenu .menu-label').allTextContents(), ['System', 'Light', 'Grey', 'Dark'].map((n) => (n === 'System' ? '• System' : n)));
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.locator('.menu-flyout.submenu').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement?.querySelector('.menu-label')?.textContent), 'Theme');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.menu-flyout').count(), 0, 'Escape in a submenu closes the whole menu');
    } finally {
      await close();
    }
  });

  it('opens a submenu near the right edge to the left of its parent', async () => {
    const { page, close } = await openWith([], { width: 760, height: 500 });
    try {
      await page.click('.menu-btn:has-text("View")');
      await page.hover(THEME_ITEM);
      const sub = await page.locator('.menu-flyout.submenu').boundingBox();
      const parent = await page.locator('.menu-flyout:not(.submenu)').boundingBox();
      assert.ok(sub.x + sub.width <= 760 - 8, 'inside the window');
      assert.ok(parent.x + parent.width + sub.width > 760 - 8, 'the window is narrow enough to need the flip');
      assert.ok(sub.x < parent.x, 'flipped to the left');
      await page.screenshot({ path: path.join(SHOTS, 'menu-submenu-flipped-light.png') });
    } finally {
      await close();
    }
  });
});

describe('key chords, New File and zoom', { timeout: 240_000 }, () => {
  it('numbers new files, waits 1.5 s for the second stroke of a chord, and reports a miss', async () => {
    const { page, close, profile } = await openWith();
    try {
      for (let i = 0; i < 3; i++) await page.keyboard.press('Control+N');
      await page.waitForSelector('.tab[aria-label="Untitled-3"]');
      await page.click('.tab[aria-label="Untitled-2"]');
      await page.keyboard.press('Control+W');
      await page.waitForFunction(() => !document.querySelector('.tab[aria-label="Untitled-2"]'));
      await page.keyboard.press('Control+N');
      await page.waitForSelector('.tab[aria-label="Untitled-2"]');
      assert.deepEqual(await page.locator('.tab .tab-name').allTextContents(), ['Untitled-1', 'Untitled-3', 'Untitled-2']);

      await page.keyboard.press('Control+K');
      await page.waitForSelector('.toast .msg:has-text("Ctrl+K pressed, waiting for second key…")');
      await page.keyboard.press('M');
      await page.waitForSelector('.palette input[placeholder="Select language mode…"]');
      await page.keyboard.type('json');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => [...document.querySelectorAll('.statusbar .status-item')].some((e) => e.textContent === 'JSON'));

      await page.keyboard.press('Control+K');
      await page.keyboard.press('X');
      await page.waitForSelector('.toast .msg:has-text("Ctrl+K X is not a shortcut")');
      assert.equal(await page.locator('.palette').count(), 0);

      // After the wait the second key is a new stroke: M is typed into the editor.
      await page.keyboard.press('Control+K');
      await page.waitForTimeout(1700);
      await page.keyboard.press('M');
      await page.waitForTimeout(200);
      assert.equal(await page.locator('.palette').count(), 0);
      assert.match(await page.textContent('.cm-content'), /M/);
    } finally {
      await close();
    }
  });

  it('zooms in steps and stops at 40 and at 8, keeping the size in the settings file', async () => {
    const { page, close, profile } = await openWith();
    try {
      await page.keyboard.press('Control+N');
      await page.waitForSelector('.cm-content');
      const start = await fontSize(page);
      await page.keyboard.press('Control+=');
      await page.waitForFunction((s) => parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize) === s + 1, start);
      for (let i = 0; i < 30; i++) await page.keyboard.press('Control+=');
      await page.waitForFunction(() => parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize) === 40);
      await page.keyboard.press('Control+=');
      await page.waitForTimeout(400);
      assert.equal(await fontSize(page), 40);
      // The settings file is written a moment after the change.
      const settings = join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'settings.json');
      const stored = async () => {
        for (let waited = 0; waited < 10_000; waited += 100) {
          try {
            const size = JSON.parse(readFileSync(settings, 'utf8')).fontSize;
            if (size === 40) return size;
          } catch {
            // not written yet
          }
          await page.waitForTimeout(100);
        }
        return JSON.parse(readFileSync(settings, 'utf8')).fontSize;
      };
      assert.equal(await stored(), 40);
      for (let i = 0; i < 40; i++) await page.keyboard.press('Control+-');
      await page.waitForFunction(() => parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize) === 8);
      await page.keyboard.press('Control+0');
      await page.waitForFunction(() => parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize) === 14);
    } finally {
      await close();
    }
  });
});

describe('the command palette', { timeout: 240_000 }, () => {
  it('ranks commands, runs one by keyboard or mouse, and lists palette runs first next time', async () => {
    const { page, close } = await openWith(['notes.txt']);
    try {
      await page.keyboard.press('Control+Shift+P');
      await page.waitForSelector('.palette input[placeholder="Type a command…"]');
      // The empty list is every available command by category; nothing is recent yet.
      assert.equal(await page.locator('.palette-item.has-label').count(), 0);
      await page.keyboard.type('zoom in');
      const first = page.locator('.palette-item').first();
      assert.equal(await first.locator('.palette-title').textContent(), 'View: Zoom In');
      assert.equal(await first.locator('.kbd').textContent(), 'Ctrl+=');
      assert.deepEqual(await first.locator('b').allTextContents(), ['Zoom In'], 'runs of matched characters are bold');
      await shots(page, 'palette-commands', async () => {
        await page.keyboard.press('Control+Shift+P');
        await page.keyboard.type('zoom in');
      });
      await page.keyboard.press('Control+Shift+P');
      await page.keyboard.type('zoom in');
      const size = await fontSize(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction((s) => parseFloat(getComputedStyle(document.querySelector('.cm-content')).fontSize) === s + 1, size);
      assert.equal(await page.locator('.palette').count(), 0);
      assert.equal(await page.evaluate(() => document.activeElement?.closest('.cm-editor') !== null), true, 'the editor has the focus back');

      // A command run by its key is not remembered; one chosen in the palette by mouse is.
      await page.keyboard.press('Control+-');
      await page.keyboard.press('Control+Shift+P');
      await page.keyboard.type('toggle word wrap');
      await page.click('.palette-item:has-text("Toggle Word Wrap")');
      await page.keyboard.press('Control+Shift+P');
      const labels = await page.locator('.palette-item.has-label').evaluateAll((rows) => rows.map((r) => [r.dataset.label, r.querySelector('.palette-title').textContent]));
      assert.deepEqual(labels[0], ['recently used', 'View: Toggle Word Wrap']);
      assert.equal(labels[1][0], 'all commands');
      const recent = await page.locator('.palette-item').evaluateAll((rows) => rows.slice(0, 2).map((r) => r.querySelector('.palette-title').textContent));
      assert.deepEqual(recent, ['View: Toggle Word Wrap', 'View: Zoom In']);
      // A command disabled here is not offered: the pane commands need an open split.
      await page.keyboard.type('focus left');
      assert.equal(await page.locator('.palette-empty').textContent(), 'No matches');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.palette').count(), 0);
    } finally {
      await close();
    }
  });

  it('goes to a line with a preview, clamps an out-of-range line with a notice, and Escape puts the cursor back', async () => {
    const { page, close } = await openWith(['hundred.txt']);
    try {
      const position = () => page.locator('.statusbar .status-item:has-text("Ln ")').textContent();
      await page.keyboard.press('Control+G');
      await page.waitForSelector('.palette input[placeholder="Go to line[:column]  (1–100)"]');
      assert.equal(await page.textContent('.palette-empty'), 'Current: line 1 of 100. Type a line number and press Enter.');
      await page.keyboard.type('40:3');
      assert.equal(await page.textContent('.palette-empty'), 'Press Enter to jump to line 40, column 3. Escape restores the previous position.');
      await page.waitForFunction(() => document.querySelector('.statusbar')?.textContent.includes('Ln 40, Col 3'));
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelector('.statusbar')?.textContent.includes('Ln 1, Col 1'));

      await page.keyboard.press('Control+G');
      await page.keyboard.type('120');
      assert.equal(await page.textContent('.palette-empty.palette-error'), 'Line 120 is out of range (1–100). Enter jumps to the nearest line.');
      assert.equal(await page.locator('.palette .input.invalid').count(), 1);
      await shots(page, 'palette-goto-out-of-range', async () => {
        await page.keyboard.press('Control+G');
        await page.keyboard.type('120');
      });
      await page.keyboard.press('Control+G');
      await page.keyboard.type('120');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.toast .msg:has-text("Line 120 is out of range; jumped to line 100.")');
      assert.match(await position(), /^Ln 100, Col 1/);

      // A query that is not a line cancels.
      await page.keyboard.press('Control+G');
      await page.keyboard.type(':5');
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('.palette').count(), 0);
      assert.match(await position(), /^Ln 100, Col 1/);
    } finally {
      await close();
    }
  });

  it('picks files of the open tabs and the recent list, and opens the chosen one', async () => {
    const { page, close } = await openWith(['notes.txt', 'hundred.txt']);
    try {
      await page.keyboard.press('Control+P');
      await page.waitForSelector('.palette input[placeholder="Search open and recent files…"]');
      await page.keyboard.type('nts');
      const rows = await page.locator('.palette-item .palette-name').allTextContents();
      assert.deepEqual(rows, ['notes.txt']);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.tab.active')?.getAttribute('aria-label') === 'notes.txt');
    } finally {
      await close();
    }
  });
});

describe('a tab\'s line ending and encoding', { timeout: 240_000 }, () => {
  it('changes them from the status bar, marks the tab unsaved, and saves the file in them', async () => {
    const { page, close, work } = await openWith(['notes.txt']);
    try {
      const file = join(work, 'notes.txt');
      await page.click('.statusbar .status-item[title="Line endings"]');
      await page.click('.status-popup .palette-item:has-text("CRLF")');
      await page.waitForSelector('.tab.dirty[aria-label="notes.txt, unsaved changes"]');
      assert.equal(await page.textContent('.statusbar .status-item[title="Line endings"]'), 'CRLF');

      await page.click('.statusbar .status-item[title="File encoding (used on save)"]');
      await page.click('.status-popup .palette-item:has-text("windows-1252")');
      await page.waitForSelector('.toast .msg:has-text("Will save as windows-1252")');
      await page.keyboard.press('Control+S');
      await page.waitForSelector('.tab:not(.dirty)[aria-label="notes.txt"]');
      const bytes = readFileSync(file);
      assert.deepEqual([...bytes.subarray(0, 5)], [0x63, 0x61, 0x66, 0xe9, 0x20], 'é is one windows-1252 byte');
      assert.equal(bytes.toString('latin1'), 'café au lait\r\nsecond line\r\n');

      // The same ending again changes nothing and leaves the tab clean.
      await page.click('.statusbar .status-item[title="Line endings"]');
      await page.click('.status-popup .palette-item:has-text("CRLF")');
      await page.waitForTimeout(200);
      assert.equal(await page.locator('.tab.dirty').count(), 0);
    } finally {
      await close();
    }
  });

  it('keeps Ctrl+Z of a text field outside the editor for the field', async () => {
    const { page, close } = await openWith(['notes.txt']);
    try {
      await page.click('.cm-content');
      await page.keyboard.type('XYZ');
      await page.keyboard.press('Control+F');
      await page.waitForSelector('.find-bar');
      await page.keyboard.type('abc');
      await page.keyboard.press('Control+Z');
      await page.waitForTimeout(200);
      assert.match(await page.textContent('.cm-content'), /XYZ/, 'the editor\'s text is not undone');
    } finally {
      await close();
    }
  });
});

describe('the tab menu and the status bar run their commands', { timeout: 240_000 }, () => {
  it('copies a tab\'s path, opens it to the side and closes the other tabs', async () => {
    const { page, close, server, work } = await openWith(['notes.txt', 'hundred.txt']);
    try {
      const menu = async (name, entry) => {
        await page.locator(`.tab[aria-label="${name}"]`).click({ button: 'right' });
        await page.locator('.ctx-menu .palette-item', { hasText: entry }).click();
      };
      await menu('notes.txt', 'Copy Path');
      await page.waitForSelector('.toast .msg:has-text("Path copied")');
      assert.equal((await hook(server, 'state')).clipboard, join(work, 'notes.txt'));

      await menu('notes.txt', 'Open to the Side');
      await page.waitForSelector('.editor-panes.split');
      assert.equal(await page.locator('.tab.active').getAttribute('aria-label'), 'notes.txt');
      await page.keyboard.press('Control+\\');
      await page.waitForFunction(() => !document.querySelector('.editor-panes.split'), null, { timeout: 5000 });

      await menu('hundred.txt', 'Close Others');
      await page.waitForFunction(() => document.querySelectorAll('.tab').length === 1);
      assert.deepEqual(await page.locator('.tab .tab-name').allTextContents(), ['hundred.txt']);

      // The status bar's position opens Go to Line, its indentation item sets the tab size.
      await page.click('.statusbar .status-item:has-text("Ln ")');
      await page.waitForSelector('.palette input[placeholder^="Go to line"]');
      await page.keyboard.press('Escape');
      await page.click('.statusbar .status-item[title="Indentation"]');
      await page.click('.status-popup .palette-item:has-text("2")');
      await page.waitForSelector('.statusbar .status-item:has-text("Spaces: 2")');
    } finally {
      await close();
    }
  });
});

// The large-file viewer as a person uses it, in the whole interface served by
// `ombrix --serve`: generated files opened by dropping them on the window, the lines
// scrolled, selected, edited, copied, deleted and saved by mouse and keyboard, and
// followed while another program writes them. What reaches the disk or the clipboard
// is read back and compared with the file. Screenshots go to test-results/bigview.

import assert from 'node:assert/strict';
import { appendFileSync, closeSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import path, { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { WEB } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, readUntil, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'bigview');
mkdirSync(SHOTS, { recursive: true });

let browser;
before(async () => {
  // The suite drags a scroll bar.
  browser = await launchBrowser({ scrollbars: true });
});
after(async () => {
  await browser?.close();
});

/** A profile whose large-file threshold is 1 MB, its server, and a page of the whole interface. */
async function openApp(viewport = { width: 1100, height: 700 }) {
  const profile = makeProfile();
  const work = join(profile.root, 'work');
  mkdirSync(work);
  const config = join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'settings.json'), JSON.stringify({ largeFileThresholdMb: 1 }));
  const server = await startServer({ profile, cwd: work });
  const opened = await openPage(browser, server, { viewport });
  const { page } = opened;
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForSelector('.app .statusbar');
  const close = async () => {
    await opened.context.close();
    await server.stop();
    profile.remove();
  };
  return { ...opened, profile, server, work, close };
}

/** Drops a file on the window and waits for its lines to be drawn and indexed. */
async function openBig(app, file) {
  await hook(app.server, 'drop', { paths: [file] });
  const name = path.basename(file);
  await app.page.waitForSelector(`.tab[aria-label="${name}"]`);
  await app.page.waitForSelector('.bigview .big-row .big-text:not(.big-loading)');
  await app.page.waitForFunction(() => document.querySelector('.big-banner-index') === null, null, { timeout: 60_000 });
  await app.page.locator('.big-scroll').focus();
}

const linesOf = (n, f) => Array.from({ length: n }, (_, i) => f(i));

/** The drawn rows whose text is loaded: [line number, text]. */
async function rows(page) {
  return page.$$eval('.big-row', (els) =>
    els
      .filter((e) => !e.querySelector('.big-loading'))
      .map((e) => [Number(e.dataset.line) + 1, e.querySelector('.big-text, .big-edit')?.textContent ?? '']),
  );
}

/** The rows that lie inside the list's visible box. */
async function visibleRows(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.big-scroll').getBoundingClientRect();
    return [...document.querySelectorAll('.big-row')]
      .filter((r) => {
        const b = r.getBoundingClientRect();
        return b.top >= box.top - 1 && b.bottom <= box.bottom + 1;
      })
      .map((r) => [Number(r.dataset.line) + 1, r.querySelector('.big-text')?.textContent ?? '']);
  });
}

const toastTexts = (page) => page.locator('.toast .msg').allTextContents();

async function waitForToast(page, text) {
  await page.waitForFunction((t) => [...document.querySelectorAll('.toast .msg')].some((m) => m.textContent === t), text, { timeout: 20_000 });
}

async function dismissToasts(page) {
  while ((await page.locator('.toast').count()) > 0) {
    await page.locator('.toast button').first().click().catch(() => undefined);
    await page.waitForTimeout(50);
  }
}

async function clipboard(server) {
  return (await hook(server, 'state')).clipboard;
}

async function runFromPalette(page, title) {
  await page.keyboard.press('Control+Shift+P');
  await page.waitForSelector('.palette input');
  await page.keyboard.type(title);
  await page.waitForFunction((t) => document.querySelector('.palette-item .palette-title')?.textContent.endsWith(t), title);
  await page.keyboard.press('Enter');
}


/** Screenshots in the light and the dark theme; `show` and `hide` open and close what the theme menu cannot reach past. */
/** Each state light and dark, drawn by `show` with the lines focused and undone by `hide`. */
async function shots(page, name, show = async () => {}, hide = async () => {}) {
  const prepare = async () => {
    await page.locator('.big-scroll').focus();
    await show();
    await page.waitForTimeout(200);
  };
  await takeShots(page, join(SHOTS, name), { theme: (t) => setTheme(page, t, { settleMs: 0 }), prepare, cleanup: hide });
  await page.locator('.big-scroll').focus();
}

describe('the large-file viewer', { timeout: 600_000 }, () => {
  it('shows a hundred million lines and drags the scroll bar to the last one', async () => {
    const app = await openApp();
    const file = join(app.work, 'huge.log');
    try {
      // 100,000,000 lines "x", then one line of its own: 200 MB written a few MB at a time.
      const fd = openSync(file, 'w');
      const block = Buffer.from('x\n'.repeat(1 << 20));
      for (let written = 0; written < 100_000_000; written += 1 << 20) {
        const n = Math.min(1 << 20, 100_000_000 - written);
        writeSync(fd, block, 0, n * 2);
      }
      writeSync(fd, 'the very last line');
      closeSync(fd);

      await openBig(app, file);
      const { page } = app;
      const banner = await page.locator('.big-banner').textContent();
      assert.ok(banner.startsWith('Large file mode· 190.7 MB · 100,000,001 lines'), banner);
      assert.equal(await page.locator('.big-scroll').getAttribute('aria-label'), 'huge.log, large file, 100,000,001 lines');
      const first = await visibleRows(page);
      assert.deepEqual(first[0], [1, 'x']);

      // The scroll range stays within what the browser can lay out.
      const range = await page.locator('.big-scroll').evaluate((e) => e.scrollHeight - e.clientHeight);
      assert.ok(range <= 12_000_001 && range > 11_000_000, `scroll range ${range}`);

      // Drag the scroll bar's thumb from the top to the bottom edge.
      const box = await page.locator('.big-scroll').boundingBox();
      const x = box.x + box.width - 6;
      await page.mouse.move(x, box.y + 8);
      await page.mouse.down();
      for (let step = 1; step <= 20; step++) await page.mouse.move(x, box.y + 8 + ((box.height + 40) * step) / 20);
      await page.mouse.up();
      await page.waitForFunction(() => {
        const r = [...document.querySelectorAll('.big-row')].at(-1);
        return r?.querySelector('.big-text')?.textContent === 'the very last line';
      });
      const last = await visibleRows(page);
      assert.deepEqual(last.at(-1), [100_000_001, 'the very last line'], 'the last line sits at the bottom of the view');
      assert.equal(last.at(-2)[0], 100_000_000);
      await shots(page, 'hundred-million');

      // Ctrl+Home goes back to the first line; Go to Line jumps into the middle.
      await page.locator('.big-scroll').focus();
      await page.keyboard.press('Control+Home');
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '0');
      await page.keyboard.press('Control+g');
      await page.waitForSelector('.palette input');
      await page.keyboard.type('50000000');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '49999999');
      const middle = (await visibleRows(page)).map(([n]) => n);
      assert.ok(middle.includes(50_000_000) && middle[0] < 50_000_000 && middle.at(-1) > 50_000_000, 'the line is in the middle');
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('big-scroll')), true);
      assert.match((await page.locator('.statusbar').textContent()) ?? '', /50,000,000|50000000/);
    } finally {
      rmSync(file, { force: true });
      await app.close();
    }
  });

  it('edits, inserts, deletes, undoes and saves lines, asking before a line with invalid bytes', async () => {
    const app = await openApp();
    const { page, work } = app;
    const file = join(work, 'edit.txt');
    // 40,000 lines of 28 bytes (1.1 MB); line 3 holds an invalid UTF-8 byte.
    const text = linesOf(40_000, (i) => `row ${String(i + 1).padStart(6, '0')} of the edit test`).join('\n') + '\n';
    const bytes = Buffer.from(text);
    bytes[2 * 28 + 4] = 0xff;
    writeFileSync(file, bytes);
    try {
      await openBig(app, file);
      const list = page.locator('.big-scroll');

      // A line with an invalid byte asks first; declining leaves it as it is.
      const ask = async () => {
        await page.locator('.big-row[data-line="2"]').click();
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.querySelector('#dialog-title')?.textContent === 'Edit a line with invalid UTF-8?');
      };
      const decline = async () => {
        await page.locator('.dialog').getByRole('button', { name: 'Cancel' }).click();
        await page.waitForFunction(() => document.activeElement?.classList.contains('big-scroll'));
      };
      await ask();
      assert.equal(
        await page.locator('#dialog-message').textContent(),
        'Line 3 contains bytes that are not valid UTF-8. Editing it replaces them with the replacement character when saved; other lines are not affected.',
      );
      await decline();
      assert.equal(await page.locator('.big-edit').count(), 0);
      await shots(page, 'lossy-question', ask, decline);

      // Double-click edits; Enter commits, and the tab turns dirty.
      await page.locator('.big-row[data-line="0"] .big-text').dblclick();
      const input = page.locator('.big-edit');
      assert.equal(await input.getAttribute('aria-label'), 'Edit line 1');
      assert.equal(await input.inputValue(), 'row 000001 of the edit test');
      await input.fill('the first line, edited');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="0"] .big-text')?.textContent === 'the first line, edited');
      await page.waitForSelector('.tab[aria-label="edit.txt, unsaved changes"] .tab-dot');

      // Escape cancels an edit.
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('F2');
      await page.locator('.big-edit').fill('never kept');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="1"] .big-text')?.textContent === 'row 000002 of the edit test');
      assert.equal(await page.locator('.big-edit').count(), 0);

      // Ctrl+Enter inserts an empty line after the cursor and edits it.
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('.big-row[data-line="2"] .big-edit');
      await page.locator('.big-edit').fill('inserted after line 2');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="2"] .big-text')?.textContent === 'inserted after line 2');

      // Dragging over rows selects them, Shift+click extends; a drag inside one row selects its text, which Ctrl+C copies
      // (row 5 holds the file's line 5: a line was inserted above).
      const rowBox = async (line) => page.locator(`.big-row[data-line="${line}"] .big-text`).boundingBox();
      const from = await rowBox(4);
      const to = await rowBox(8);
      await page.mouse.move(from.x + 20, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + 20, to.y + to.height / 2, { steps: 5 });
      await page.mouse.up();
      assert.deepEqual(await page.$$eval('.big-row.selected', (els) => els.map((e) => e.dataset.line)), ['4', '5', '6', '7', '8']);
      await page.locator('.big-row[data-line="12"]').click({ modifiers: ['Shift'] });
      assert.equal(await page.locator('.big-row.selected').count(), 9);
      const word = await rowBox(5);
      await page.mouse.move(word.x + 2, word.y + word.height / 2);
      await page.mouse.down();
      await page.mouse.move(word.x + word.width - 2, word.y + word.height / 2, { steps: 4 });
      await page.mouse.up();
      assert.equal(await page.locator('.big-row.selected').count(), 0);
      await page.keyboard.press('Control+c');
      await waitForToast(page, 'Copied 27 characters');
      assert.equal(await clipboard(app.server), 'row 000005 of the edit test');

      // Shift+Down selects; Delete removes the two selected lines; Ctrl+Z brings them back, Ctrl+Y removes them again.
      await page.locator('.big-row[data-line="10"]').click();
      await page.keyboard.press('Shift+ArrowDown');
      assert.equal(await page.locator('.big-row.selected').count(), 2);
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="10"] .big-text')?.textContent === 'row 000012 of the edit test');
      await page.keyboard.press('Control+z');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="10"] .big-text')?.textContent === 'row 000010 of the edit test');
      await page.keyboard.press('Control+y');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="10"] .big-text')?.textContent === 'row 000012 of the edit test');
      assert.match(await page.locator('.big-banner-facts').textContent(), / · 40,000 lines$/);
      await shots(page, 'edited');

      // Saved to disk with every change and the other lines byte for byte.
      await page.keyboard.press('Control+s');
      await page.waitForSelector('.tab[aria-label="edit.txt"]:not(:has(.tab-dot))');
      const want = text.split('\n');
      want[0] = 'the first line, edited';
      want.splice(2, 0, 'inserted after line 2');
      want.splice(10, 2);
      const saved = readFileSync(file);
      assert.equal(saved.length, Buffer.byteLength(want.join('\n')));
      const savedLines = saved.toString('latin1').split('\n');
      assert.equal(savedLines[0], 'the first line, edited');
      assert.equal(savedLines[2], 'inserted after line 2');
      assert.equal(savedLines[3].charCodeAt(4), 0xff, 'the invalid byte of an untouched line stays');
      assert.equal(saved.toString('utf8').split('\n').slice(4).join('\n'), want.slice(4).join('\n'));
    } finally {
      await app.close();
    }
  });

  it('copies 150,000 lines whole and refuses to copy or delete more than the limits', async () => {
    const app = await openApp();
    const { page, work, server } = app;
    const exact = join(work, 'copy-150k.txt');
    const over = join(work, 'limits.txt');
    const copyText = linesOf(150_000, (i) => `copy line ${i + 1}`).join('\r\n') + '\r\n';
    writeFileSync(exact, copyText);
    writeFileSync(over, linesOf(200_000, (i) => `limit line ${i + 1}`).join('\n') + '\n');
    try {
      // 150,000 lines selected with Ctrl+A are copied whole, joined with the file's CRLF.
      await openBig(app, exact);
      await page.keyboard.press('Control+a');
      assert.match(await page.locator('.statusbar').textContent(), /150,001|150001/);
      // The file ends with a line break: its last line is empty; leave it out with Shift+Up.
      await page.keyboard.press('Shift+ArrowUp');
      await page.keyboard.press('Control+c');
      await waitForToast(page, 'Copied 150,000 lines');
      assert.equal(await clipboard(server), copyText.slice(0, -2));
      await dismissToasts(page);

      // 200,001 lines are too many to copy, and to delete.
      await openBig(app, over);
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Control+c');
      await waitForToast(page, 'Copy is limited to 200,000 lines at a time.');
      await page.keyboard.press('Delete');
      await waitForToast(page, 'Select fewer than 100,000 lines to delete at once.');
      await dismissToasts(page);
      // 100,001 lines are refused; 100,000 go in one step.
      await page.keyboard.press('Control+End');
      await page.keyboard.press('Control+g');
      await page.keyboard.type('100001');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '100000');
      await page.keyboard.press('Control+Shift+Home');
      await page.keyboard.press('Delete');
      await waitForToast(page, 'Select fewer than 100,000 lines to delete at once.');
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="1"] .big-text')?.textContent === 'limit line 100002');
      assert.match(await page.locator('.big-banner-facts').textContent(), / · 100,001 lines$/);
      assert.equal(await page.locator('.big-row[data-line="0"] .big-text').textContent(), 'limit line 1');
      await dismissToasts(page);

    } finally {
      await app.close();
    }
  });

  it('copies lines past the page byte limit whole, and refuses a line longer than the limit', async () => {
    const app = await openApp();
    const { page, work, server } = app;
    const wide = join(work, 'wide.txt');
    const long = join(work, 'long-line.txt');
    // 5,000 lines of 4 KiB: one page of them passes the 16 MiB limit of a page.
    const wideLines = linesOf(5000, (i) => `${i + 1}:`.padEnd(4096, String.fromCharCode(97 + (i % 26))));
    writeFileSync(wide, wideLines.join('\n'));
    writeFileSync(long, `short\n${'L'.repeat(17 * 1024 * 1024)}\nafter\n`);
    try {
      await openBig(app, wide);
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Control+c');
      await waitForToast(page, 'Copied 5,000 lines');
      const copied = await clipboard(server);
      assert.equal(copied.length, wideLines.join('\n').length);
      assert.equal(copied, wideLines.join('\n'));
      await dismissToasts(page);

      await openBig(app, long);
      const cut = page.locator('.big-row[data-line="1"] .big-more');
      assert.equal(await cut.textContent(), '… (line continues past 16 MB)');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="2"] .big-text')?.textContent === 'after');
      assert.deepEqual((await rows(page)).map(([n]) => n), [1, 2, 3, 4], 'the lines after the cut one are read too');
      await shots(page, 'long-line');
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Control+c');
      await waitForToast(page, 'Line 2 is longer than 16 MB and cannot be copied in large-file mode; nothing was copied.');
      assert.equal(await clipboard(server), copied, 'the clipboard is left alone');
      await page.locator('.big-row[data-line="1"]').click();
      await page.keyboard.press('Enter');
      await waitForToast(page, 'Line 2 is longer than 16 MB and cannot be edited in large-file mode.');
    } finally {
      await app.close();
    }
  });

  it('follows a growing log and reloads a rotated one', async () => {
    const app = await openApp();
    const { page, work } = app;
    const log = join(work, 'app.log');
    writeFileSync(log, linesOf(30_000, (i) => `2026-12-19 INFO start ${i + 1} ${'.'.repeat(30)}`).join('\n') + '\n');
    try {
      await openBig(app, log);
      const follow = page.locator('.big-banner button', { hasText: 'Follow' });
      assert.equal(await follow.getAttribute('title'), 'Follow: show lines as they are added to the file, like tail -f');
      await follow.click();
      await page.waitForSelector('.big-chip');
      assert.equal(await page.locator('.big-chip').textContent(), 'Following');

      appendFileSync(log, 'appended one\nappended two\n');
      await page.waitForFunction(() => [...document.querySelectorAll('.big-row .big-text')].some((e) => e.textContent === 'appended two'));
      const shown = await visibleRows(page);
      assert.deepEqual(shown.slice(-3), [[30_001, 'appended one'], [30_002, 'appended two'], [30_003, '']], 'stuck to the bottom');
      await shots(page, 'following');

      // Rotation: the log is renamed away and a new one takes its name.
      renameSync(log, `${log}.1`);
      writeFileSync(log, linesOf(20_000, (i) => `rotated ${i + 1} ${'-'.repeat(50)}`).join('\n') + '\n');
      await waitForToast(page, 'app.log was rewritten on disk (a rotated log?); reloading.');
      await page.waitForFunction(() => document.querySelector('.big-row[data-line="0"] .big-text')?.textContent.startsWith('rotated 1 '));
      assert.match(await page.locator('.big-banner-facts').textContent(), /20,001 lines/);

      // Edited documents cannot be followed.
      await page.locator('.big-scroll').focus();
      await page.waitForFunction(() => document.querySelector('.big-banner-index') === null);
      await page.locator('.big-row[data-line="0"] .big-text').dblclick();
      await page.locator('.big-edit').fill('changed');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-banner button:nth-child(2)')?.disabled === true);
      assert.equal(await follow.getAttribute('title'), 'Save first: follow mode needs the file unedited');
      await runFromPalette(page, 'Follow (Show Lines as They Are Added)');
      await waitForToast(page, 'Save first: follow mode needs the file unedited');
    } finally {
      await app.close();
    }
  });

  it('keeps its gutter, banner and toolbar in place at any width: in a split and beside a side panel', async () => {
    const app = await openApp({ width: 1000, height: 600 });
    const { page, work } = app;
    const file = join(work, 'wide.log');
    writeFileSync(file, linesOf(40_000, (i) => `2026-12-01 10:00:${String(i % 60).padStart(2, '0')} INFO request ${i + 1} ${'x'.repeat(i % 7 === 0 ? 400 : 20)} end`).join('\n'));
    try {
      await openBig(app, file);
      await page.keyboard.press('Control+g');
      await page.keyboard.type('39990');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '39989');
      // What must hold at every width: nothing beside the line list scrolls, the gutter sits at
      // the viewer's left edge, the mode label shows whole and every line starts at its start.
      const layout = () =>
        page.evaluate(() => {
          const view = document.querySelector('.bigview').getBoundingClientRect();
          const scrolled = [...document.querySelectorAll('.editor-area, .editor-panes, .editor-stack, .pane-layer, .bigview, .big-banner')]
            .filter((el) => el.scrollLeft !== 0)
            .map((el) => el.className);
          const ln = document.querySelector('.big-row .big-ln').getBoundingClientRect();
          const mode = document.querySelector('.big-banner-mode');
          const modeBox = mode.getBoundingClientRect();
          const texts = [...document.querySelectorAll('.big-row .big-text')].map((t) => t.getBoundingClientRect().left);
          return {
            scrolled,
            gutterAtEdge: Math.abs(ln.left - view.left) < 1,
            modeShown: modeBox.width > 0 && modeBox.left >= view.left - 0.5 && modeBox.right <= view.right + 0.5 && mode.scrollWidth <= mode.clientWidth + 1,
            linesFromStart: texts.every((left) => Math.abs(left - ln.right) < 1),
          };
        });
      const want = { scrolled: [], gutterAtEdge: true, modeShown: true, linesFromStart: true };
      assert.deepEqual(await layout(), want, 'full width');
      // Beside a side panel.
      await page.click('.rail-btn.panel-explorer');
      await page.waitForSelector('.sidebar.panel-explorer:not(.hidden)');
      await page.click('.sidebar.panel-explorer .sidebar-pin');
      await page.waitForSelector('.sidebar.panel-explorer.docked');
      assert.deepEqual(await readUntil(layout, (l) => isDeepStrictEqual(l, want)), want, 'beside the Explorer');
      await takeShots(page, join(SHOTS, 'beside-panel'), { theme: (t) => setTheme(page, t, { settleMs: 0 }) });
      // In a split, beside the panel.
      const notes = join(work, 'notes.txt');
      writeFileSync(notes, 'notes\n');
      await hook(app.server, 'drop', { paths: [notes] });
      await page.waitForSelector('.tab[aria-label="notes.txt"]');
      await page.waitForSelector('.cm-editor .cm-content');
      await page.locator('.cm-content').first().click();
      await page.keyboard.press('Control+\\');
      await page.waitForSelector('.editor-panes.split');
      await page.keyboard.press('Control+1');
      await page.locator('.tab[aria-label="wide.log"]').click();
      await page.waitForSelector('.editor-panes.split .bigview .big-row .big-text:not(.big-loading)');
      assert.deepEqual(await readUntil(layout, (l) => isDeepStrictEqual(l, want)), want, 'in a split');
      // The find bar's field stays readable in the narrow pane.
      await page.locator('.big-scroll').first().focus();
      await page.keyboard.press('Control+f');
      const field = page.locator('.big-find .find-input').first();
      await field.waitFor();
      await takeShots(page, join(SHOTS, 'split-narrow'), { theme: (t) => setTheme(page, t, { settleMs: 0 }) });
      const fieldBox = await field.boundingBox();
      assert.ok(fieldBox.width >= 100, JSON.stringify(fieldBox));
      // The banner's buttons stay whole inside the narrow viewer.
      const buttons = await page.evaluate(() => {
        const view = document.querySelector('.bigview').getBoundingClientRect();
        return [...document.querySelectorAll('.big-banner-buttons .big-button')].map((b) => {
          const r = b.getBoundingClientRect();
          return `${b.textContent}: ${r.left >= view.left && r.right <= view.right}`;
        });
      });
      assert.deepEqual(buttons, buttons.map((b) => b.replace(/false$/, 'true')));
      assert.equal(await page.locator('.big-banner-hint').isVisible(), false, 'no key hint cut to a few letters');
    } finally {
      await app.close();
    }
  });

  it('shows the info dialog and a document with every line deleted', async () => {
    const app = await openApp();
    const { page, work } = app;
    const data = join(work, 'data.txt');
    const content = linesOf(50_000, (i) => `data ${i + 1}\t${'v'.repeat(20)}`).join('\n');
    writeFileSync(data, content);
    const size = Buffer.byteLength(content);
    try {
      await openBig(app, data);
      await runFromPalette(page, 'Show Info');
      await page.waitForFunction(() => document.querySelector('#dialog-title')?.textContent === 'Large file info');
      assert.deepEqual((await page.locator('#dialog-message').textContent()).split('\n'), [
        `Path: ${data}`,
        `Size: ${(size / 1_048_576).toFixed(1)} MB (${size.toLocaleString('en-US')} bytes)`,
        'Lines: 50,000',
        'Line endings: LF',
        'Indexed: yes',
        'Unsaved changes: no',
      ]);
      const closeInfo = () => page.locator('.dialog').getByRole('button', { name: 'OK' }).click();
      await closeInfo();
      await shots(page, 'info-dialog', async () => {
        await runFromPalette(page, 'Show Info');
        await page.waitForSelector('.dialog');
      }, closeInfo);

      // The tab keeps its place while another tab is shown.
      await page.locator('.big-scroll').focus();
      await page.keyboard.press('Control+g');
      await page.keyboard.type('30000');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '29999');
      await page.keyboard.press('Shift+ArrowDown');
      const other = join(work, 'other.txt');
      writeFileSync(other, linesOf(40_000, (i) => `other ${i + 1} ${'o'.repeat(30)}`).join('\n'));
      await openBig(app, other);
      await page.locator('.tab[aria-label="data.txt"]').click();
      await page.waitForFunction(() => document.querySelector('.big-row.cursor')?.dataset.line === '30000');
      assert.deepEqual(await page.$$eval('.big-row.selected', (els) => els.map((e) => e.dataset.line)), ['29999', '30000']);

      // Every line deleted leaves one empty line.
      await page.locator('.big-scroll').focus();
      await page.keyboard.press('Control+a');
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => document.querySelectorAll('.big-row').length === 1);
      assert.equal(await page.locator('.big-banner-facts').textContent(), '· 0 B · 1 lines');
      assert.deepEqual(await rows(page), [[1, '']]);
      await shots(page, 'empty');
    } finally {
      await app.close();
    }
  });
});

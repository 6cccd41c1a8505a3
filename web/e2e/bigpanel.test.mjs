// The large-file viewer's find bar, Replace All, filter list, line colouring and grid in the
// real page against the real back end: generated files on disk opened as large documents,
// searched, replaced in and saved (read back from disk), filtered and inverted, followed
// while another writer appends, and shown coloured and as a grid. Screenshots in the light
// and dark themes go to test-results/bigpanel.

import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'bigpanel');

const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import * as documents from ${webModule('documents/index.ts')};
export { appStore, runCommand, documents };
`;

const LOG_LINES = 30_000;
const NEEDLE_LINES = [100, 2_000, 29_000];
const levelOf = (i) => (i % 50 === 0 ? 'ERROR' : i % 7 === 0 ? 'WARN' : 'INFO');

/** A log of 30,000 lines, about 2 MB: time stamps, levels, a tag, key=value pairs; "needle" on three lines. */
function logText() {
  const lines = [];
  for (let i = 0; i < LOG_LINES; i++) {
    const s = String(i % 60).padStart(2, '0');
    const extra = NEEDLE_LINES.includes(i) ? ' needle found' : '';
    lines.push(`2024-01-02 10:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${s}.${String(i % 1000).padStart(3, '0')} ${levelOf(i)} [worker-${i % 8}] request id=${i} took ${i % 97}ms${extra}`);
  }
  return lines.join('\n') + '\n';
}

const CSV_ROWS = 25_000;
function csvText() {
  const lines = ['id,name,city,amount,note'];
  for (let i = 1; i <= CSV_ROWS; i++) lines.push(`${i},"Name ${i}, Jr.",City ${i % 37},${(i * 1.5).toFixed(2)},${i % 1000 === 0 ? 'a much longer note for this row' : 'ok'}`);
  return lines.join('\n') + '\n';
}

const state = (page, pick) =>
  page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixBig.appStore.getState()), pick.toString());


/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(SHOTS, name), { theme: (t) => theme(page, t) });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixBig' });

/** Opens a file as a large document and waits until it is indexed and its first rows are drawn. */
async function openBig(page, file) {
  const id = await page.evaluate((p) => window.OmbrixBig.documents.openPath(p).then((t) => t.id), file);
  await page.waitForFunction(
    (id) => {
      const d = window.OmbrixBig.appStore.getState().docs.find((x) => x.id === id);
      return d?.kind === 'big' && d.bigInfo?.indexed && document.querySelector('.bigview .big-row .big-text:not(.big-loading)');
    },
    id,
    { timeout: 20_000 },
  );
  return id;
}

async function closeAll(page) {
  await page.evaluate(() => window.OmbrixBig.documents.closeAll());
}

async function toastTexts(page) {
  return page.evaluate(() => [...document.querySelectorAll('.toast')].map((t) => t.textContent));
}

async function openFind(page, replace = false) {
  await page.evaluate((r) => window.OmbrixBig.runCommand(r ? 'find.replace' : 'find.open'), replace);
  await page.waitForSelector('.big-find .find-input');
}

async function findAll(page, query) {
  await page.fill('.big-find .find-input', query);
  await page.press('.big-find .find-input', 'Enter');
  await page.waitForFunction(() => {
    const t = document.querySelector('.big-find .find-count')?.textContent ?? '';
    return t !== '' && t !== 'Searching…';
  });
  return page.textContent('.big-find .find-count');
}

async function filterStatus(page) {
  await page.waitForFunction(() => document.querySelector('.big-filter-status')?.textContent !== 'Filtering…');
  return page.textContent('.big-filter-status');
}

/** The line numbers the filter list draws (loaded rows only), top to bottom. */
async function filterRows(page) {
  await page.waitForFunction(() => !document.querySelector('.big-filter-list .big-loading'));
  return page.evaluate(() =>
    [...document.querySelectorAll('.big-filter-list .big-row')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((r) => Number(r.querySelector('.big-ln').textContent.replace(/\D/g, ''))),
  );
}

describe('the large-file find, filter, colouring and grid', { timeout: 300_000 }, () => {
  let browser;
  let server;
  let page;
  let problems;
  let dir;
  const file = (name) => path.join(dir, name);

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    const profile = makeProfile();
    dir = path.join(profile.root, 'files');
    mkdirSync(dir);
    writeFileSync(file('app.log'), logText());
    writeFileSync(file('data.csv'), csvText());
    const layer = await bundle(LAYER, 'OmbrixBig');
    browser = await launchBrowser();
    server = await startServer({ profile });
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 800 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
    // Files of a megabyte or more open as large documents.
    await page.evaluate(() => window.OmbrixBig.appStore.getState().updateSettings({ largeFileThresholdMb: 1 }));
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  it('colours a log: time stamps, levels and numbers', async () => {
    await openBig(page, file('app.log'));
    const first = page.locator('.bigview .big-row').first();
    assert.equal(await first.locator('.hl-time').textContent(), '2024-01-02 10:00:00.000');
    assert.equal(await first.locator('.hl-lvl-err').textContent(), 'ERROR');
    assert.equal(await first.locator('.hl-tag').textContent(), '[worker-0]');
    const second = page.locator('.bigview .big-row').nth(1);
    assert.equal(await second.locator('.hl-lvl-info').textContent(), 'INFO');
    assert.deepEqual(await second.locator('.hl-key').allTextContents(), ['id']);
    await shots(page, 'log-coloured');
  });

  it('finds with its counts, steps with F3 and lists the results', async () => {
    await openFind(page);
    assert.equal(await findAll(page, 'needle'), '1 of 3');
    assert.deepEqual(await page.locator('.big-find-results li .big-find-ln').allTextContents(), ['101', '2,001', '29,001']);
    await page.waitForFunction(() => document.querySelector('.big-scroll .big-row.cursor .big-match')?.textContent === 'needle');
    assert.equal(await page.getAttribute('.big-scroll .big-row.cursor', 'data-line'), '100');
    await page.press('.big-find .find-input', 'F3');
    assert.equal(await page.textContent('.big-find .find-count'), '2 of 3');
    await page.waitForFunction(() => document.querySelector('.big-scroll .big-row.cursor')?.getAttribute('data-line') === '2000');
    await page.press('.big-find .find-input', 'Shift+F3');
    await page.press('.big-find .find-input', 'Shift+F3');
    assert.equal(await page.textContent('.big-find .find-count'), '3 of 3');
    assert.match(await state(page, (s) => s.docs.find((d) => d.id === s.activeId).bigTiming.label), /^Find: 3 matches$/);
    await shots(page, 'find-results');

    // More matches than the back end lists: the total carries "+"; the list draws the first 2,000.
    assert.equal(await findAll(page, 'request'), '1 of 30,000+');
    assert.equal(await page.locator('.big-find-results li').count(), 2_000);
    assert.equal(await findAll(page, 'no such text'), 'No results');
    // A failed search (a broken regular expression) reports the back end's text.
    await page.click('.big-find button[aria-label="Regular Expression"]');
    await page.fill('.big-find .find-input', 'a(');
    await page.press('.big-find .find-input', 'Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('.toast')].length > 0);
    await page.click('.big-find button[aria-label="Regular Expression"]');
    await page.press('.big-find .find-input', 'Escape');
    assert.equal(await page.locator('.big-find').count(), 0);
  });

  it('replaces all after asking, and the saved file holds the replacement', async () => {
    await openFind(page, true);
    await page.fill('.big-find .find-input', 'needle');
    await page.fill('.big-find input[aria-label="Replace"]', 'thread');
    await page.click('.big-find .big-replace-all');
    await page.waitForFunction(() => document.querySelector('#dialog-title')?.textContent === 'Replace all occurrences?');
    await page.locator('.dialog').getByRole('button', { name: 'Replace All', exact: true }).click();
    await page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((t) => t.textContent === 'Replaced 3 occurrences'));
    await page.waitForFunction(() => {
      const s = window.OmbrixBig.appStore.getState();
      return s.docs.find((d) => d.id === s.activeId).dirty === true;
    });
    assert.equal(await state(page, (s) => s.docs.find((d) => d.id === s.activeId).bigTiming.label), 'Replace All: 3 replacements');
    assert.equal(await page.evaluate(() => window.OmbrixBig.documents.saveDocument()), true);
    const saved = readFileSync(file('app.log'), 'utf8');
    assert.equal(saved.includes('needle'), false);
    assert.equal(saved.split('thread found').length - 1, 3);
    assert.equal(saved, logText().replaceAll('needle', 'thread'));
    await page.press('.big-find .find-input', 'Escape');
  });

  it('filters lines, inverts the filter and reports a broken query', async () => {
    await page.evaluate(() => window.OmbrixBig.runCommand('big.filter'));
    await page.waitForSelector('.big-filter input[aria-label="Filter lines"]');
    assert.equal(await filterStatus(page), 'Show only the lines that match (Enter)');
    await page.fill('.big-filter input[aria-label="Filter lines"]', 'ERROR');
    await page.press('.big-filter input[aria-label="Filter lines"]', 'Enter');
    assert.equal(await filterStatus(page), '600 lines');
    const rows = await filterRows(page);
    assert.deepEqual(rows.slice(0, 3), [1, 51, 101]);
    // The rows are coloured as the log is.
    assert.equal(await page.locator('.big-filter-list .big-row .hl-lvl-err').first().textContent(), 'ERROR');
    // Down in the field moves into the list; the line list follows the cursor.
    await page.press('.big-filter input[aria-label="Filter lines"]', 'ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.querySelector('.big-scroll .big-row.cursor')?.getAttribute('data-line') === '50');
    await shots(page, 'filter');

    await page.click('.big-filter button[aria-label="Hide matching lines (show the rest)"]');
    // Every line but the 600, the empty last line included.
    assert.equal(await filterStatus(page), `${(LOG_LINES + 1 - 600).toLocaleString('en-US')} lines without a match`);
    assert.deepEqual((await filterRows(page)).slice(0, 3), [2, 3, 4]);

    await page.click('.big-filter .big-filter-preset:has-text("Warnings")');
    const warnings = Array.from({ length: LOG_LINES }, (_, i) => levelOf(i)).filter((l) => l === 'WARN').length;
    assert.equal(await filterStatus(page), `${warnings.toLocaleString('en-US')} lines`);

    // The preset left Regular Expression on.
    assert.equal(await page.getAttribute('.big-filter button[aria-label="Regular Expression"]', 'aria-pressed'), 'true');
    await page.fill('.big-filter input[aria-label="Filter lines"]', '(unclosed');
    await page.press('.big-filter input[aria-label="Filter lines"]', 'Enter');
    await filterStatus(page);
    assert.equal(await page.locator('.big-filter-status.error').count(), 1);
    assert.equal(await page.locator('.big-filter-list').count(), 0);
    await shots(page, 'filter-error');
    await page.press('.big-filter input[aria-label="Filter lines"]', 'Escape');
    assert.equal(await page.locator('.big-filter').count(), 0);
    await closeAll(page);
  });

  it('grows the filter list as follow mode finds new lines, staying at its end', async () => {
    const lines = [];
    for (let i = 0; i < 15_000; i++) lines.push(`2024-01-02 11:00:00 INFO tick ${i}${i % 100 === 0 ? ' hit' : ''} ${'x'.repeat(60)}`);
    writeFileSync(file('growing.log'), lines.join('\n') + '\n');
    await openBig(page, file('growing.log'));
    await page.evaluate(() => window.OmbrixBig.runCommand('big.filter'));
    await page.fill('.big-filter input[aria-label="Filter lines"]', 'hit');
    await page.press('.big-filter input[aria-label="Filter lines"]', 'Enter');
    assert.equal(await filterStatus(page), '150 lines');
    await page.evaluate(() => {
      const list = document.querySelector('.big-filter-list');
      list.scrollTop = list.scrollHeight;
    });
    await page.waitForFunction(() => [...document.querySelectorAll('.big-filter-list .big-ln')].some((l) => l.textContent === '14,901'));
    await page.evaluate(() => window.OmbrixBig.runCommand('big.follow'));
    await page.waitForSelector('.big-banner :text("Following")');
    const more = [];
    for (let i = 15_000; i < 15_050; i++) more.push(`2024-01-02 12:00:00 INFO tick ${i} hit`);
    appendFileSync(file('growing.log'), more.join('\n') + '\n');
    await page.waitForFunction(() => document.querySelector('.big-filter-status')?.textContent === '200 lines', null, { timeout: 15_000 });
    await page.waitForFunction(() => [...document.querySelectorAll('.big-filter-list .big-ln')].some((l) => l.textContent === '15,050'));
    const bottom = await page.evaluate(() => {
      const list = document.querySelector('.big-filter-list');
      return list.scrollHeight - list.scrollTop - list.clientHeight;
    });
    assert.ok(bottom <= 2, `the list stays at its end (${bottom} px above it)`);
    await shots(page, 'filter-follow');
    await page.evaluate(() => window.OmbrixBig.runCommand('big.follow'));
    await closeAll(page);
  });

  it('shows a csv file as a grid with a pinned header and widths that only grow', async () => {
    await openBig(page, file('data.csv'));
    await page.waitForSelector('.bigview .big-grid-head .big-cell');
    assert.deepEqual(await page.locator('.bigview .big-grid-head .big-cell').allTextContents(), ['id', 'name', 'city', 'amount', 'note']);
    const row = page.locator('.bigview .big-scroll .big-row[data-line="5"]');
    assert.deepEqual(await row.locator('.big-cell').allTextContents(), ['5', 'Name 5, Jr.', 'City 5', '7.50', 'ok']);
    assert.deepEqual(await row.locator('.big-cell.num').allTextContents(), ['5', '7.50']);
    const widths = () => page.locator('.bigview .big-grid-head .big-cell').evaluateAll((cells) => cells.map((c) => c.getBoundingClientRect().width));
    const before = await widths();
    await shots(page, 'grid');
    await page.focus('.bigview .big-scroll');
    await page.keyboard.press('Control+End');
    await page.waitForFunction(() => document.querySelector('.bigview .big-scroll .big-row.cursor .big-cell'));
    // The columns are measured again once the last rows are drawn.
    await page
      .waitForFunction((w) => document.querySelector('.bigview .big-grid-head .big-cell').getBoundingClientRect().width > w, before[0], { timeout: 5000 })
      .catch(() => {});
    const afterEnd = await widths();
    afterEnd.forEach((w, k) => assert.ok(w >= before[k], `column ${k} did not shrink`));
    assert.ok(afterEnd[0] > before[0], 'the id column grew for the longer ids');
    // Line 1 is the pinned header, so going home scrolls only once the cursor moves below it.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('.bigview .big-scroll .big-row[data-line="1"]');
    assert.deepEqual(await widths(), afterEnd);
    // The Grid button shows the raw text, coloured by column.
    await page.click('.big-banner button:has-text("Grid")');
    await page.waitForFunction(() => !document.querySelector('.bigview .big-scroll .big-cell'));
    assert.equal(await page.locator('.bigview .big-row[data-line="1"] .hl-col1').textContent(), '"Name 1, Jr."');
    await shots(page, 'csv-raw');
    await closeAll(page);
  });

  it('left no page errors', () => {
    assert.deepEqual(problems, []);
  });
});

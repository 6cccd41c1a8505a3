// The window's first frame, in the whole interface served by `ombrix --serve`: the page's
// own markup paints the frame's outline before the interface's code has run, in the theme
// the interface had last time, at the places of the frame that replaces it; the drawn
// frame takes it away. Screenshots of the outline in light and dark go to test-results/.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');
const VIEWPORT = { width: 1280, height: 800 };
const ENTRY = /\/assets\/index-[\w-]+\.js$/;

const box = (page, selector) =>
  page.locator(selector).evaluate((e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });

/** Reloads the page with its entry module held back, so the outline stays; answers the release. */
async function reloadWithEntryHeld(page, context) {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await context.route(ENTRY, async (route) => {
    await held;
    await route.continue().catch(() => undefined);
  });
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.locator('#start-frame .start-frame-brand').evaluate((img) => img.complete || new Promise((r) => (img.onload = r)));
  return async () => {
    release();
    await context.unroute(ENTRY);
  };
}

describe('the first frame', () => {
  let profile;
  let server;
  let browser;

  before(async () => {
    profile = makeProfile();
    server = await startServer({ profile });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('paints the outline where the frame draws its parts, and the frame takes its place', async () => {
    const { page, context, problems } = await openPage(browser, server, { viewport: VIEWPORT });
    try {
      await page.waitForSelector('.app .statusbar');
      assert.equal(await page.locator('#start-frame').count(), 0, 'the drawn frame took the outline away');
      const frame = {
        brand: await box(page, '.titlebar .brand .brand-icon'),
        editor: await box(page, '.app-main .editor-area'),
        status: await box(page, '.app .statusbar'),
      };

      const release = await reloadWithEntryHeld(page, context);
      assert.equal(await page.locator('.app').count(), 0, 'no interface yet');
      const outline = {
        brand: await box(page, '#start-frame .start-frame-brand'),
        editor: await box(page, '#start-frame .start-frame-editor'),
        status: await box(page, '#start-frame .start-frame-status'),
      };
      assert.deepEqual(outline, frame);
      for (const theme of ['light', 'dark']) {
        await setTheme(page, theme, { via: 'attribute', settleMs: 0 });
        await page.screenshot({ path: path.join(RESULTS, `start-frame-${theme}.png`) });
      }

      await release();
      await page.waitForSelector('.app .statusbar');
      assert.equal(await page.locator('#start-frame').count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('paints the next start in the theme the interface had, in the frame\'s colours', async () => {
    const { page, context } = await openPage(browser, server, { viewport: VIEWPORT });
    try {
      await page.waitForSelector('.app .statusbar');
      const editorColour = () =>
        page.evaluate(() => {
          const e = document.querySelector('.app-main .editor-area') ?? document.querySelector('.start-frame-editor');
          return getComputedStyle(e).backgroundImage + ' ' + getComputedStyle(e).backgroundColor;
        });
      const colours = {};
      for (const theme of ['dark', 'grey', 'light']) {
        await setTheme(page, theme);
        colours[theme] = await editorColour();
        const release = await reloadWithEntryHeld(page, context);
        const root = await page.evaluate(() => [document.documentElement.dataset.theme, document.documentElement.dataset.tone ?? null]);
        assert.deepEqual(root, [theme === 'light' ? 'light' : 'dark', theme === 'grey' ? 'grey' : null], theme);
        const outline = await page.evaluate(() => {
          const e = document.querySelector('.start-frame-editor');
          return getComputedStyle(e).backgroundImage + ' ' + getComputedStyle(e).backgroundColor;
        });
        assert.equal(outline, colours[theme], `${theme}: the outline's editor surface is the frame's`);
        await release();
        await page.waitForSelector('.app .statusbar');
      }
    } finally {
      await context.close();
    }
  });
});

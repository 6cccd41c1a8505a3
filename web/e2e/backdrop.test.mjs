// The page's own background in the browser front end, as the page the program
// serves draws it: opaque in the theme's backdrop colour, in the light and the
// dark scheme, with the backdrop setting on (its default). A translucent page
// shows the browser's raster tiles through it: a lighter 256 px square in the
// corner where the first text was drawn.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

// Points of the screenshot away from any text. On the title bar the page's own
// background shows; in the editor area its surface, the same colour in a raster
// tile that holds text (the welcome page's) and in tiles that hold none.
const TITLE_BAR = [
  [300, 20],
  [900, 30],
];
const EDITOR_AREA = [
  [520, 300],
  [1150, 400],
  [1000, 150],
  [1200, 650],
  [700, 620],
];
const SAMPLES = [...TITLE_BAR, ...EDITOR_AREA];

/** The computed backgrounds of html and body and the backdrop colour of the theme. */
function backgrounds(page) {
  return page.evaluate(() => {
    const probe = document.createElement('div');
    probe.style.color = 'var(--mica-fallback)';
    document.body.appendChild(probe);
    const fallback = getComputedStyle(probe).color;
    probe.remove();
    const root = document.documentElement;
    return {
      theme: root.getAttribute('data-theme'),
      mica: root.getAttribute('data-mica'),
      html: getComputedStyle(root).backgroundColor,
      body: getComputedStyle(document.body).backgroundColor,
      fallback,
    };
  });
}

/** The colours of the screenshot at the sample points, read back by the page's own canvas. */
function pixels(page, png) {
  return page.evaluate(
    async ([data, points]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) => {
        const [r, g, b, a] = context.getImageData(x, y, 1, 1).data;
        return a === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${a})`;
      });
    },
    [png.toString('base64'), SAMPLES],
  );
}

describe('the page background', { timeout: 120_000 }, () => {
  let profile;
  let server;
  let browser;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    server = await startServer({ profile });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  for (const [scheme, colour] of [
    ['light', 'rgb(243, 243, 243)'],
    ['dark', 'rgb(32, 32, 32)'],
  ]) {
    it(`is opaque in the theme's backdrop colour, without tiles, in the ${scheme} scheme`, async () => {
      const { page, problems } = await openPage(browser, server);
      await page.setViewportSize({ width: 1280, height: 720 });
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForSelector('.app .welcome');
      // No panel floats over the editor area.
      if (await page.locator('.sidebar.floating:not(.hidden)').count()) await page.keyboard.press('Control+B');
      await page.waitForFunction((s) => document.documentElement.getAttribute('data-theme') === s, scheme);

      const seen = await backgrounds(page);
      assert.deepEqual(seen, { theme: scheme, mica: 'on', html: colour, body: colour, fallback: colour });

      const png = await page.screenshot({ path: path.join(RESULTS, `backdrop-${scheme}.png`) });
      const seenPixels = await pixels(page, png);
      assert.deepEqual(seenPixels.slice(0, TITLE_BAR.length), TITLE_BAR.map(() => colour));
      const surface = seenPixels.slice(TITLE_BAR.length);
      assert.deepEqual(surface, EDITOR_AREA.map(() => surface[0]));
      assert.deepEqual(problems, []);
      await page.context().close();
    });
  }
});

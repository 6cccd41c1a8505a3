// Views whose code loads on first use, in the whole interface served by `ombrix --serve`:
// the start loads none of them, a panel's code arrives when it is first shown (or once the
// start-up is over), and a view whose code cannot be fetched says so in its place while
// the rest of the window works. Screenshots of the failure in light and dark go to
// test-results/.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

/** The page's script files loaded so far, by name without the hash. */
const loadedScripts = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname.split('/').pop())
      .filter((n) => n.endsWith('.js'))
      .map((n) => n.replace(/-[\w-]{8}\.js$/, '')),
  );

describe('views loaded on first use', () => {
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

  it('draws the first frame without the panels\' code and loads it once the start-up is over', async () => {
    const { page, context, problems } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    try {
      await page.waitForSelector('.app .statusbar');
      // Once the start-up is over, the hidden panels are drawn in idle time.
      await page.waitForSelector('aside.panel-settings .pref-page', { state: 'attached', timeout: 15_000 });
      const scripts = await loadedScripts(page);
      for (const name of ['SettingsPage', 'ApiPanel', 'JsonToolsPanel', 'ScriptsPanel', 'MacrosPanel', 'SourceControlPanel']) {
        assert.ok(scripts.includes(name), `${name} is loaded after the start: ${scripts.join(', ')}`);
      }
      // The terminal's code waits for the first terminal.
      assert.equal(scripts.includes('view'), false, 'no terminal code before a terminal');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('says in its place that a panel could not be loaded, and the rest goes on', async () => {
    const { page, context } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    try {
      // The API Requests panel's code is refused from the start.
      await context.route(/\/assets\/ApiPanel-[\w-]+\.js$/, (route) => route.abort('connectionrefused'));
      await page.reload();
      await page.waitForSelector('.app .statusbar');
      await page.click('.rail-btn.panel-api');
      const failed = page.locator('aside.panel-api .lazy-view-failed');
      await failed.waitFor();
      assert.equal(await failed.textContent(), 'Could not load the API Requests panel: its code could not be fetched from the program. Reload the window to try again.');
      assert.equal(await failed.getAttribute('role'), 'alert');
      await shots(page, path.join(RESULTS, 'lazy-failed'), { theme: (t) => setTheme(page, t, { via: 'attribute', settleMs: 100 }) });

      // Another panel still opens with its content.
      await page.click('.rail-btn.panel-json');
      await page.waitForSelector('aside.panel-json .json-panel');
    } finally {
      await context.close();
    }
  });
});

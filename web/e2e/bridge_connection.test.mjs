// The page when the program goes away: it says it is disconnected, rejects calls with a
// clear text, and, when the same address answers again for another run, says so.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, pageInvoke, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

let profile;
let server;
let browser;
let page;

before(async () => {
  mkdirSync(RESULTS, { recursive: true });
  profile = makeProfile();
  server = await startServer({ profile });
  browser = await launchBrowser();
  ({ page } = await openPage(browser, server));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  profile?.remove();
});

/** What the notice shows, and how it looks. */
function notice(page) {
  return page.evaluate(() => {
    const el = document.querySelector('.connection-notice');
    if (!el) return null;
    const card = el.querySelector('.connection-card');
    const box = card.getBoundingClientRect();
    const style = getComputedStyle(card);
    const root = getComputedStyle(document.documentElement);
    return {
      state: el.dataset.state,
      role: el.getAttribute('role'),
      title: el.querySelector('.connection-title').textContent,
      status: el.querySelector('.connection-status').textContent,
      covers: JSON.stringify(el.getBoundingClientRect()) === JSON.stringify(document.documentElement.getBoundingClientRect()) ||
        (el.getBoundingClientRect().width === innerWidth && el.getBoundingClientRect().height === innerHeight),
      centred: Math.abs(box.left + box.width / 2 - innerWidth / 2) < 2 && Math.abs(box.top + box.height / 2 - innerHeight / 2) < 2,
      background: style.backgroundColor,
      colour: style.color,
      flyout: root.getPropertyValue('--flyout-solid').trim(),
      overflows: card.scrollWidth > card.clientWidth || card.scrollHeight > card.clientHeight,
    };
  });
}

describe('when the program goes away', () => {
  it('shows that the page is disconnected, in light and dark, and calls fail with a clear text', async () => {
    assert.equal(await page.evaluate(() => window.__e2eShell.connectionState()), 'open');
    assert.equal(await notice(page), null, 'nothing is shown while connected');
    await server.stop();
    await page.waitForSelector('.connection-notice[data-state="lost"]');
    await page.waitForTimeout(300);
    const light = await notice(page);
    await page.screenshot({ path: path.join(RESULTS, 'bridge-disconnected-light.png') });
    assert.equal(light.title, 'Disconnected from Ombrix');
    assert.equal(light.status, 'Reconnecting…');
    assert.equal(light.role, 'alertdialog');
    assert.ok(light.covers, 'the notice covers the window');
    assert.ok(light.centred, 'the card is centred');
    assert.equal(light.overflows, false);
    assert.deepEqual(await pageInvoke(page, 'startup_paths'), { ok: false, error: 'the connection to Ombrix was lost' });

    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    await page.waitForTimeout(200);
    const dark = await notice(page);
    await page.screenshot({ path: path.join(RESULTS, 'bridge-disconnected-dark.png') });
    assert.notEqual(dark.background, light.background, 'the card follows the theme');
    assert.notEqual(dark.colour, light.colour);
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
  });

  it('says so when the address answers for another run of the program', async () => {
    const { port } = new URL(server.origin);
    const again = await startServer({ profile, args: ['--port', port] });
    try {
      await page.waitForSelector('.connection-notice[data-state="ended"]', { timeout: 15_000 });
      const ended = await notice(page);
      await page.screenshot({ path: path.join(RESULTS, 'bridge-ended-light.png') });
      assert.equal(ended.title, 'Ombrix was started again');
      assert.equal(ended.overflows, false);
      assert.equal(await page.evaluate(() => window.__e2eShell.connectionState()), 'ended');
      assert.deepEqual(await pageInvoke(page, 'startup_paths'), { ok: false, error: 'the connection to Ombrix was closed' });

      // The address it printed works, and shows no notice.
      const fresh = await openPage(browser, again);
      assert.equal(await notice(fresh.page), null);
      assert.equal((await pageInvoke(fresh.page, 'startup_paths')).ok, true);
      await fresh.context.close();
    } finally {
      await again.stop();
    }
  });

  it('says that it was closed when the page closed it, without looking for it again', async () => {
    const own = makeProfile();
    const closing = await startServer({ profile: own });
    try {
      const opened = await openPage(browser, closing);
      // Looking for the program again is a probe of the page's address or a new channel.
      const lookedFor = [];
      opened.page.on('request', (r) => r.method() === 'HEAD' && lookedFor.push(r.url()));
      opened.page.on('websocket', (socket) => lookedFor.push(socket.url()));
      await opened.page.evaluate(() => window.__e2eShell.appWindow.destroy().catch(() => null));
      assert.deepEqual(await closing.exited, { code: 0, signal: null });
      await opened.page.waitForSelector('.connection-notice[data-state="closed"]');
      // Long enough for a reconnection attempt.
      await opened.page.waitForTimeout(1500);
      assert.deepEqual(lookedFor, []);
      const closed = await notice(opened.page);
      await opened.page.screenshot({ path: path.join(RESULTS, 'bridge-closed-light.png') });
      assert.equal(closed.title, 'Ombrix was closed');
      assert.equal(closed.overflows, false);
      assert.deepEqual(await pageInvoke(opened.page, 'startup_paths'), { ok: false, error: 'the connection to Ombrix was closed' });
      // A part of the interface still loading when the program ended fails to load; nothing else is written.
      assert.deepEqual(opened.problems.filter((p) => !p.startsWith('Failed to load resource')), []);
      await opened.context.close();
    } finally {
      await closing.stop();
      own.remove();
    }
  });
});

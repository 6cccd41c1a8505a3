// An HTTP request's answer shown in the page, in the whole interface served by
// `ombrix --serve`, in Chromium driven by playwright-core, against a loopback server of
// this benchmark that answers each request after 40 ms with about 20 KB of JSON. Each run
// sends another address from the API Requests panel (Enter in the URL field); the figure
// is taken inside the page: from the key press to the first frame painted once the answer's
// text is in the editor, less the time the request itself took (the panel's status line,
// as curl measured it). What is left is what the interface adds after curl finished.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/http_answer.mjs [--runs N]

import { createServer } from 'node:http';

import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const RUNS = option('--runs', 15);
const TARGET_MS = 50;
const DELAY_MS = 40;
const PANEL = 'aside.panel-api';

/** About 20 KB of JSON whose first member names the run. */
function body(marker) {
  const items = Array.from({ length: 160 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ['alpha', 'beta'], score: i * 1.5 }));
  return JSON.stringify({ marker, items }, null, 2);
}

function startSite() {
  const server = createServer((request, response) => {
    const marker = new URL(request.url, 'http://x').pathname.split('/').pop();
    setTimeout(() => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(body(marker));
    }, DELAY_MS);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// In the page: resolves with the time from the next Enter to the frame painted once the
// editor shows the marker, and curl's own time read from the status line.
const MEASURE = (marker) =>
  new Promise((resolve) => {
    let start = null;
    document.addEventListener('keydown', (e) => e.key === 'Enter' && start === null && (start = performance.now()), { capture: true });
    const status = () => document.querySelector('aside.panel-api .api-status')?.textContent ?? '';
    const shown = () => /^200 OK · /.test(status()) && document.querySelector('.cm-content')?.textContent.includes(marker) === true;
    const observer = new MutationObserver(() => {
      if (start === null || !shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const curlMs = Number(/ · ([\d,]+) ms · /.exec(status())[1].replace(/,/g, ''));
          resolve({ total: performance.now() - start, curlMs });
        };
        channel.port2.postMessage(null);
      });
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function main() {
  const site = await startSite();
  const base = `http://127.0.0.1:${site.address().port}/items/`;
  const profile = makeProfile();
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  const runs = [];
  try {
    const { page } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    await page.waitForSelector('.app .statusbar');
    // The start-up restores the panels' state and may hide a panel shown before it ends.
    for (let tries = 0; tries < 10 && !(await page.locator(`${PANEL} .api-panel`).isVisible()); tries++) {
      if ((await page.getAttribute('.rail-btn.panel-api', 'aria-pressed')) !== 'true') await page.click('.rail-btn.panel-api');
      await page.waitForSelector(`${PANEL} .api-panel`, { timeout: 2_000 }).catch(() => undefined);
    }
    const url = page.locator(`${PANEL} [aria-label="URL"]`);
    const send = async (marker) => {
      await url.fill(base + marker);
      const measured = page.evaluate(MEASURE, marker);
      await url.press('Enter');
      return measured;
    };
    // The first answer loads the JSON language's code; it is not what a user feels each time.
    await send('warmup00');
    for (let i = 0; i < RUNS; i++) runs.push(await send(`run${String(i).padStart(3, '0')}x`));
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
    site.close();
  }
  const after = runs.map((r) => r.total - r.curlMs);
  const m = median(after);
  console.log(`http answer: ${runs.length} requests of ${DELAY_MS} ms on loopback, from Enter to the answer painted, less curl's time`);
  console.log(`curl's time median ${median(runs.map((r) => r.curlMs)).toFixed(0)} ms, Enter to painted median ${median(runs.map((r) => r.total)).toFixed(1)} ms`);
  console.log(`after curl finished: median ${m.toFixed(1)} ms, worst ${Math.max(...after).toFixed(1)} ms  target <= ${TARGET_MS} ms, ratio ${(m / TARGET_MS).toFixed(2)}${m <= TARGET_MS ? '' : '  MISSED'}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

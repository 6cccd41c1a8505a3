// Keystroke to paint on the Settings page's filter and on the Keyboard Shortcuts
// tab's search (every registered command listed), each against a keystroke typed
// into the editor of the same page. Each figure is the median of one run's
// keystrokes, timed in the page from the key event to the first frame painted
// after it; the best of the runs is reported. The target: both within 3x of the
// editor's figure.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/settings_filter.mjs [--runs N]

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median } from './stats.mjs';

const args = process.argv.slice(2);
const at = args.indexOf('--runs');
const RUNS = at >= 0 ? Number(args[at + 1]) : 5;
const TEXT = 'font size tab wrap line theme';
const LIMIT = 3;

const ENTRY = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
export { appStore };
`;

// Installed in the page: every keydown on the target notes its time, and the first
// frame painted after it (the frame's callback runs before its paint, a message
// posted from it arrives once that frame is done) closes the sample.
function installTimer() {
  window.__samples = [];
  window.addEventListener(
    'keydown',
    () => {
      const t0 = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__samples.push(performance.now() - t0);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
}

async function typeInto(page, selector) {
  const best = [];
  for (let run = 0; run < RUNS; run++) {
    await page.fill(selector, '');
    await page.focus(selector);
    await page.evaluate(() => (window.__samples = []));
    for (const ch of TEXT) {
      await page.keyboard.type(ch);
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(100);
    best.push(median(await page.evaluate(() => window.__samples)));
  }
  return Math.min(...best);
}

async function typeInEditor(page) {
  const best = [];
  for (let run = 0; run < RUNS; run++) {
    await page.click('.cm-content');
    await page.evaluate(() => (window.__samples = []));
    for (const ch of TEXT) {
      await page.keyboard.type(ch);
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(100);
    best.push(median(await page.evaluate(() => window.__samples)));
  }
  return Math.min(...best);
}

const layer = await bundle(ENTRY, 'OmbrixBench');
const browser = await launchBrowser();
const profile = makeProfile();
const server = await startServer({ profile });
try {
  const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 800 } });
  if (layer.css) await page.addStyleTag({ content: layer.css });
  await page.evaluate(layer.js);
  await page.waitForSelector('.app .statusbar');
  await page.evaluate(installTimer);
  await page.keyboard.press('Control+N');
  await page.waitForSelector('.cm-content');
  const editorMs = await typeInEditor(page);
  await page.keyboard.press('Control+,');
  const filterMs = await typeInto(page, 'input[aria-label="Filter settings"]');
  await page.keyboard.press('Control+,');
  await page.keyboard.press('Control+Shift+P');
  await page.keyboard.type('Keyboard Shortcuts');
  await page.keyboard.press('Enter');
  const searchMs = await typeInto(page, 'input[aria-label="Search commands or keys"]');
  const rows = [
    ['editor keystroke', editorMs],
    ['settings filter keystroke', filterMs],
    ['shortcuts search keystroke', searchMs],
  ];
  for (const [name, ms] of rows) console.log(`${name.padEnd(28)} ${ms.toFixed(2)} ms`);
  const ok = filterMs <= LIMIT * editorMs && searchMs <= LIMIT * editorMs;
  console.log(`within ${LIMIT}x of the editor: ${ok ? 'yes' : 'no'}`);
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}

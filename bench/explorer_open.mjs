// A click on a file in the Explorer to its text shown, in the whole interface served by
// `ombrix --serve`, in Chromium driven by playwright-core. The folder holds TypeScript
// files of 30 KB; each run clicks another one (a preview tab, replaced by the next), and
// the figure is taken inside the page: from the press of the pointer on the row to the
// first frame painted once the editor shows the file's first line.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/explorer_open.mjs [--runs N]

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const RUNS = option('--runs', 15);
const FILE_BYTES = 30 * 1024;
const TARGET_MS = 100;

/** About 30 KB of TypeScript whose first line names the file. */
function source(name) {
  const lines = [`// ${name}: generated for the benchmark`];
  for (let i = 0; lines.join('\n').length < FILE_BYTES; i++) {
    lines.push(`export function compute${i}(value: number, label: string): string {`);
    lines.push(`  const scaled = value * ${i + 1} + label.length; // line ${i}`);
    lines.push('  return `${label}: ${scaled.toFixed(2)}`;');
    lines.push('}');
  }
  return lines.join('\n') + '\n';
}

// In the page: resolves with the time from the next pointer press to the frame painted
// once the editor's text holds the marker.
const MEASURE = (marker) =>
  new Promise((resolve) => {
    let start = null;
    document.addEventListener('pointerdown', () => (start = performance.now()), { capture: true, once: true });
    const shown = () => document.querySelector('.cm-content')?.textContent.includes(marker) === true;
    const observer = new MutationObserver(() => {
      if (start === null || !shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        // A message posted from the frame's callback is delivered once that frame is painted.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now() - start);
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
  const profile = makeProfile();
  const work = join(profile.root, 'work');
  mkdirSync(work);
  const names = Array.from({ length: RUNS + 1 }, (_, i) => `module${String(i).padStart(2, '0')}.ts`);
  for (const name of names) writeFileSync(join(work, name), source(name));
  const server = await startServer({ profile, args: [work], cwd: work });
  const browser = await launchBrowser();
  const times = [];
  try {
    const { page } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    await page.waitForSelector('.app .statusbar');
    // A folder opened at start asks whether to trust it; the answer does not change the figure.
    const dialog = page.locator('.dialog');
    await dialog.waitFor({ timeout: 5_000 }).catch(() => undefined);
    if (await dialog.isVisible()) console.log(`answering: ${(await dialog.textContent()).slice(0, 120)}`);
    if (await dialog.isVisible()) await dialog.locator('button').first().click();
    if ((await page.getAttribute('.rail-btn.panel-explorer', 'aria-pressed')) !== 'true') await page.click('.rail-btn.panel-explorer');
    const row = (name) => page.locator(`.explorer-tree .tree-row[data-path="${join(work, name)}"]`);
    await row(names[0]).waitFor();
    // The first opening loads the editor's language code; it is not what a user feels each time.
    await row(names[0]).click();
    await page.waitForFunction((n) => document.querySelector('.cm-content')?.textContent.includes(n), names[0]);
    for (const name of names.slice(1)) {
      const measured = page.evaluate(MEASURE, `// ${name}`);
      await row(name).click();
      times.push(await measured);
    }
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
  const m = median(times);
  console.log(`explorer open: ${times.length} clicks on ${FILE_BYTES / 1024} KB TypeScript files, from the press to the text painted`);
  const worst = Math.max(...times);
  console.log(`median ${m.toFixed(1)} ms, worst ${worst.toFixed(1)} ms  target <= ${TARGET_MS} ms, ratio ${(m / TARGET_MS).toFixed(2)}${m <= TARGET_MS ? '' : '  MISSED'}${worst <= TARGET_MS ? '' : ' (worst over the target)'}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

// The merge view on a 4,000,000-character file with 2,000 conflicts, beside the same
// file opened in a text tab, in the whole interface in Chromium against `ombrix --serve`.
// Each figure is taken inside the page, from the call that stands for the user's action
// to the first frame painted after it: opening the file in a text tab, opening it in the
// merge view (the file read, the model parsed, four editors built and painted), and
// taking one conflict's side in the Result (which must stay within one frame).
//
//   OMBRIX_PROGRAM=build/ombrix node bench/merge_view.mjs [--runs N]

import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median } from './stats.mjs';

const args = process.argv.slice(2);
const at = args.indexOf('--runs');
const RUNS = at >= 0 ? Number(args[at + 1]) : 5;
const CHARS = 4_000_000;
const CONFLICTS = 2_000;
const FRAME_MS = 1000 / 60;

const ENTRY = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { closeAll, closeDocument, openPath } from ${webModule('documents/index.ts')};
import { editor } from ${webModule('editor/index.ts')};
import { acceptInMerge, mergeSession, openMergeView } from ${webModule('git/merge.ts')};

function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  }));
}
const tick = () => new Promise((r) => setTimeout(r, 0));

export async function reset() {
  // The merge tab holds changes: it closes without its question.
  for (const doc of appStore.getState().docs) if (doc.kind === 'merge') await closeDocument(doc.id, true);
  await closeAll();
  appStore.getState().set({ toasts: [] });
}

export async function openText(path, length) {
  const t0 = performance.now();
  const tab = await openPath(path);
  while (!editor.view || editor.view.state.doc.length !== length || appStore.getState().activeId !== tab.id) await tick();
  return (await painted()) - t0;
}

let mergeId = null;
export async function openMerge(path) {
  const t0 = performance.now();
  const tab = await openMergeView(path);
  mergeId = tab.id;
  while (!mergeSession(tab.id)?.result) await tick();
  return (await painted()) - t0;
}

// Taking a side, timed to the painted frame, and its work: the call itself plus the frame's
// own measuring, layout and painting, without the wait for the display's refresh.
export async function accept(index) {
  const t0 = performance.now();
  if (!acceptInMerge(mergeId, index, index % 2 ? 'incoming' : 'both')) throw new Error('nothing accepted');
  const t1 = performance.now();
  return new Promise((resolve) => requestAnimationFrame(() => {
    const frameStart = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const t2 = performance.now();
      resolve({ painted: t2 - t0, work: t1 - t0 + (t2 - frameStart) });
    };
    channel.port2.postMessage(null);
  }));
}
`;

/** The conflicted file: plain 60-character lines with a conflict block every so often, exactly CHARS long. */
function conflictedText() {
  const block = (i) => `<<<<<<< HEAD\nours ${i}\n=======\ntheirs ${i}\n>>>>>>> feature\n`;
  const line = (n) => `line ${String(n).padStart(8, '0')} lorem ipsum dolor sit amet consectetur adipiscing\n`.slice(0, 59) + '\n';
  const blocks = Array.from({ length: CONFLICTS }, (_, i) => block(i + 1));
  const plainChars = CHARS - blocks.reduce((n, b) => n + b.length, 0);
  const perGap = Math.floor(plainChars / (CONFLICTS + 1) / 60);
  let n = 0;
  const parts = [];
  const gap = () => {
    for (let i = 0; i < perGap; i += 1) parts.push(line((n += 1)));
  };
  for (const b of blocks) {
    gap();
    parts.push(b);
  }
  gap();
  const text = parts.join('');
  return text + 'x'.repeat(CHARS - text.length - 1) + '\n';
}

const best = (values) => Math.min(...values);

async function main() {
  const profile = makeProfile();
  const dir = path.join(profile.root, 'files');
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'conflicted.txt');
  const text = conflictedText();
  writeFileSync(file, text);
  const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
  mkdirSync(appData, { recursive: true });
  writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ largeFileThresholdMb: 64 }));
  const built = await bundle(ENTRY, 'Bench');
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  const times = { text: [], merge: [], accept: [], work: [] };
  try {
    const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 820 } });
    await page.addStyleTag({ content: built.css });
    await page.evaluate(built.js);
    await page.waitForSelector('.app .statusbar');
    for (let run = 0; run < RUNS; run += 1) {
      times.text.push(await page.evaluate(([p, n]) => window.Bench.openText(p, n), [file, text.length]));
      await page.evaluate(() => window.Bench.reset());
      times.merge.push(await page.evaluate((p) => window.Bench.openMerge(p), file));
      for (const index of [0, 500, 1000, 1500, 1999]) {
        const { painted, work } = await page.evaluate((i) => window.Bench.accept(i), index);
        times.accept.push(painted);
        times.work.push(work);
      }
      await page.evaluate(() => window.Bench.reset());
    }
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
  const text1 = best(times.text);
  const merge1 = best(times.merge);
  const ratio = merge1 / text1;
  console.log(`merge view: ${CHARS.toLocaleString('en')} characters, ${CONFLICTS.toLocaleString('en')} conflicts, best of ${RUNS}`);
  console.log(`${'open in a text tab'.padEnd(36)}${text1.toFixed(1).padStart(9)} ms`);
  console.log(`${'open in the merge view'.padEnd(36)}${merge1.toFixed(1).padStart(9)} ms   ratio ${ratio.toFixed(2)}  target <= 2${ratio > 2 ? '  MISSED' : ''}`);
  const workMedian = median(times.work);
  console.log(`${'accept, to the painted frame, median'.padEnd(36)}${median(times.accept).toFixed(1).padStart(9)} ms   (holds the wait for the display's refresh)`);
  console.log(
    `${'accept, its work, median / worst'.padEnd(36)}${workMedian.toFixed(1).padStart(9)} ms / ${Math.max(...times.work).toFixed(1)} ms  target < ${FRAME_MS.toFixed(1)} ms${workMedian >= FRAME_MS ? '  MISSED' : ''}`,
  );
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

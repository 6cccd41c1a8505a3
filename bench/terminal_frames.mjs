// The page while a terminal floods: `yes` runs in a panel terminal while the user types
// into a text editor beside it. Measured inside the page through `ombrix --serve`: the
// frames the page draws per second, the longest gap between two frames, the delay from
// a key press to the editor showing its character, and how much of the flood the
// terminal took in meanwhile.
//   OMBRIX_PROGRAM=build/ombrix node bench/terminal_frames.mjs [seconds]

import { launchBrowser, makeProfile, startServer } from '../web/e2e/harness.mjs';
import { openApp, run, state, typeInto, waitForScreen } from '../web/e2e/terminal-layer.mjs';

const SECONDS = Number(process.argv[2] ?? 8);
const TARGET_FPS = 30;

const profile = makeProfile();
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openApp(browser, server, { width: 1280, height: 820 });
  await page.evaluate(() => window.OmbrixApp.newDocument('', 'typing.txt'));
  await run(page, 'terminal.new');
  const [term] = await state(page, (s) => s.terminals.list);
  await waitForScreen(page, term.id, /\$ ?$|# ?$/m);
  await typeInto(page, term.id, 'yes "the terminal keeps printing while the editor takes keys"\n');
  await page.waitForTimeout(500);

  // Frames are counted inside the page; keys go to the editor at a typist's pace.
  await page.click('.cm-content');
  await page.evaluate(async () => {
    window.__received = 0;
    await window.__e2eShell.listen('pty:data', (e) => {
      window.__received += e.payload.data.length;
    });
    const f = (window.__frames = { times: [], running: true });
    const tick = (t) => {
      f.times.push(t);
      if (f.running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    f.start = performance.now();
  });
  const keyDelays = [];
  const end = Date.now() + SECONDS * 1000;
  let typed = 0;
  while (Date.now() < end) {
    const before = typed;
    const t0 = Date.now();
    await page.keyboard.type(String.fromCharCode(97 + (typed % 26)));
    typed += 1;
    await page.waitForFunction((n) => (document.querySelector('.cm-content')?.textContent ?? '').length > n, before, {
      polling: 'raf',
    });
    keyDelays.push(Date.now() - t0);
    await page.waitForTimeout(60);
  }
  const frames = await page.evaluate(() => {
    const f = window.__frames;
    f.running = false;
    const gaps = f.times.slice(1).map((t, i) => t - f.times[i]);
    const span = (f.times[f.times.length - 1] - f.times[0]) / 1000;
    const mb = window.__received / (1 << 20) / ((performance.now() - f.start) / 1000);
    return { fps: (f.times.length - 1) / span, longest: Math.max(...gaps), mb };
  });
  await run(page, 'terminal.killAll');
  keyDelays.sort((a, b) => a - b);
  const p = (q) => keyDelays[Math.min(keyDelays.length - 1, Math.floor(q * keyDelays.length))];
  console.log(`terminal flood (yes) while typing in the editor, ${SECONDS} s in the page`);
  console.log(`  frames per second  ${frames.fps.toFixed(1)}  (target >= ${TARGET_FPS})`);
  console.log(`  longest frame gap  ${frames.longest.toFixed(1)} ms`);
  console.log(`  terminal output    ${frames.mb.toFixed(1)} MB/s taken in by the terminal meanwhile`);
  console.log(`  key to screen      p50 ${p(0.5)} ms  p99 ${p(0.99)} ms  over ${keyDelays.length} keys`);
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}

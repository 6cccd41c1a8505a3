// What a user script and a keyboard macro cost inside the page, through `ombrix --serve`:
//  - a script upper-casing 100,000 lines (`doc.mapLines`), from the command to the applied
//    edit, beside the same transform in a bare worker of the page that posts the text back
//    and has it applied (the floor: what any worker round trip costs);
//  - a 2,000-step macro of typing and arrow keys, beside the same steps fed to the editor
//    by a plain loop. Both ratios should stay within 3x.
//   OMBRIX_PROGRAM=build/ombrix node bench/scripts_macros.mjs [lines] [steps]

import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { launchBrowser, makeProfile, startServer } from '../web/e2e/harness.mjs';
import { newText, openScriptsApp, setSettings } from '../web/e2e/scripts-layer.mjs';
import { median } from './stats.mjs';

const LINES = Number(process.argv[2] ?? 100_000);
const STEPS = Number(process.argv[3] ?? 2_000);
const ROUNDS = 3;

const profile = makeProfile();
const folder = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'scripts');
mkdirSync(folder, { recursive: true });
const scriptPath = path.join(folder, 'upper.js');
writeFileSync(scriptPath, 'doc.mapLines((line) => line.toUpperCase());\n');
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openScriptsApp(browser, server, { width: 1200, height: 760 });
  await setSettings(page, { confirmRuns: false });
  const text = Array.from({ length: LINES }, (_v, i) => `line ${i} of the benchmark text, lower case`).join('\n');

  const script = [];
  const bare = [];
  for (let r = 0; r < ROUNDS; r++) {
    await newText(page, text, `bench-${r}.txt`);
    script.push(
      await page.evaluate(async (p) => {
        const start = performance.now();
        const ok = await window.OmbrixApp.runCommand('script.run', p);
        if (!ok) throw new Error('the script did not run');
        return performance.now() - start;
      }, scriptPath),
    );
    await newText(page, text, `bare-${r}.txt`);
    bare.push(
      await page.evaluate(async () => {
        const start = performance.now();
        const view = window.OmbrixApp.editor.view;
        const source = 'onmessage = (e) => postMessage(e.data.split(/\\r\\n|\\r|\\n/).map((l) => l.toUpperCase()).join("\\n"));';
        const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
        const worker = new Worker(url);
        const out = await new Promise((resolve) => {
          worker.onmessage = (e) => resolve(e.data);
          worker.postMessage(view.state.doc.toString());
        });
        worker.terminate();
        URL.revokeObjectURL(url);
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: out } });
        return performance.now() - start;
      }),
    );
  }

  const macro = [];
  const loop = [];
  for (let r = 0; r < ROUNDS; r++) {
    await newText(page, 'seed\n'.repeat(50), `macro-${r}.txt`);
    macro.push(
      await page.evaluate(async (n) => {
        const steps = Array.from({ length: n }, (_v, i) =>
          i % 2 === 0 ? { type: 'input', text: 'k' } : { type: 'key', key: i % 4 === 1 ? 'ArrowLeft' : 'ArrowRight', code: 'ArrowLeft', ctrl: false, shift: false, alt: false, meta: false },
        );
        const s = window.OmbrixApp.appStore.getState();
        s.set({ macros: [{ id: 'm-bench', name: 'Bench', steps, createdAt: 1, unsaved: true }] });
        const start = performance.now();
        await window.OmbrixApp.runCommand('macro.play', 'm-bench');
        return performance.now() - start;
      }, STEPS),
    );
    await newText(page, 'seed\n'.repeat(50), `loop-${r}.txt`);
    loop.push(
      await page.evaluate(async (n) => {
        const view = window.OmbrixApp.editor.view;
        const start = performance.now();
        for (let i = 0; i < n; i++) {
          if (i % 2 === 0) view.dispatch(view.state.replaceSelection('k'), { userEvent: 'input.type' });
          else {
            const key = i % 4 === 1 ? 'ArrowLeft' : 'ArrowRight';
            const event = new KeyboardEvent('keydown', { key, code: key, bubbles: true, cancelable: true });
            window.OmbrixApp.runScopeHandlers(view, event, 'editor');
          }
        }
        return performance.now() - start;
      }, STEPS),
    );
  }

  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`script over ${LINES.toLocaleString()} lines (doc.mapLines upper-casing), command to applied edit`);
  console.log(`  ombrix (sandboxed frame + worker)  ${ms(median(script))}`);
  console.log(`  bare worker posting the text back  ${ms(median(bare))}`);
  console.log(`  ratio: ${(median(script) / median(bare)).toFixed(2)}x (target at most 3x)`);
  console.log(`macro of ${STEPS.toLocaleString()} steps (typing, arrows)`);
  console.log(`  ombrix playback                    ${ms(median(macro))}`);
  console.log(`  plain loop into the editor         ${ms(median(loop))}`);
  console.log(`  ratio: ${(median(macro) / median(loop)).toFixed(2)}x (target at most 3x)`);
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}

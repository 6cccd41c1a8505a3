// What a session write costs the page while the user types, with several large
// unsaved documents open: the longest time the page's main thread is blocked
// (a keystroke waits that long) and the write's whole time, for Ombrix's write
// (only the changed text is sent) beside writing every kept text in one file
// again, the obvious way. Measured inside the page, through `ombrix --serve`.
//   OMBRIX_PROGRAM=build/ombrix node bench/session_write.mjs [documents] [characters each]

import { buildDocumentsLayer, inPage, openSession } from '../web/e2e/documents-layer.mjs';
import { launchBrowser, makeProfile } from '../web/e2e/harness.mjs';

const DOCS = Number(process.argv[2] ?? 4);
const CHARS = Number(process.argv[3] ?? 2_000_000);
const ROUNDS = 5;

const layer = await buildDocumentsLayer();
const browser = await launchBrowser();
const profile = makeProfile();
try {
  const { server, page } = await openSession(browser, profile, layer);
  const figures = await inPage(
    page,
    async (d, docs, chars, rounds) => {
      const line = 'const value = compute(items[i], "text", 42); // a comment\n';
      const text = line.repeat(Math.ceil(chars / line.length)).slice(0, chars);
      const ids = [];
      for (let i = 0; i < docs; i++) ids.push((await d.documents.newDocument(`${i} ${text}`)).id);

      // The longest gap between turns of the event loop while `work` runs.
      async function measure(work) {
        let last = performance.now();
        let longest = 0;
        let running = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (running) channel.port2.postMessage(0);
        };
        channel.port2.postMessage(0);
        const start = performance.now();
        await work();
        const total = performance.now() - start;
        running = false;
        return { longest: Math.max(longest, performance.now() - last), total };
      }
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

      await d.documents.flushSession();
      const ours = [];
      const whole = [];
      for (let r = 0; r < rounds; r++) {
        d.typeAtEnd(ids[0], 'x');
        ours.push(await measure(() => d.documents.flushSession()));
        whole.push(
          await measure(async () => {
            const kept = ids.map((id) => ({ path: null, name: id, text: d.editor.textOf(id) }));
            await d.appData.write('session-whole.json', JSON.stringify({ docs: kept }, null, 2));
          }),
        );
      }
      return {
        ours: { longest: median(ours.map((m) => m.longest)), total: median(ours.map((m) => m.total)) },
        whole: { longest: median(whole.map((m) => m.longest)), total: median(whole.map((m) => m.total)) },
      };
    },
    DOCS,
    CHARS,
    ROUNDS,
  );
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`session write, ${DOCS} unsaved documents of ${CHARS.toLocaleString()} characters, one changed`);
  console.log(`  ombrix        longest block ${ms(figures.ours.longest)}, whole write ${ms(figures.ours.total)}`);
  console.log(`  one-file      longest block ${ms(figures.whole.longest)}, whole write ${ms(figures.whole.total)}`);
  console.log(`  ratio (one-file / ombrix), longest block: ${(figures.whole.longest / figures.ours.longest).toFixed(1)}x`);
  await server.stop();
} finally {
  await browser.close();
  profile.remove();
}

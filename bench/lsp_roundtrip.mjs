// Language servers through the bridge, measured inside the page through `ombrix --serve`:
// 1. the latency the bridge adds to a server round trip: a `textDocument/hover` sent by the
//    page's language-server client, against the same request written straight to the
//    server's standard input by this script (target: at most 1 ms more at the median);
// 2. a 10 MB `textDocument/publishDiagnostics` message, parsed and shown: the longest gap
//    between two frames the page draws meanwhile (target: none over 50 ms), for problems
//    piled on the first 200 lines and for one problem on each line of a 60,000-line file.
// The server is a small Python program that answers at once, so what is measured is ours.
//   OMBRIX_PROGRAM=build/ombrix node bench/lsp_roundtrip.mjs [round trips]

import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { lspFixture } from '../web/e2e/lspFixture.mjs';
import { median } from './stats.mjs';

const ROUNDS = Number(process.argv[2] ?? 400);
const FLOOD_BYTES = 10 * 1024 * 1024;

const SERVER = lspFixture(String.raw`
def flood(uri, size, lines):
    one = {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 3}},
           "severity": 2, "source": "bench", "message": "a warning that repeats to fill the message"}
    n = size // len(json.dumps(one))
    items = []
    for i in range(n):
        d = dict(one); d["range"] = {"start": {"line": i % lines, "character": 0}, "end": {"line": i % lines, "character": 3}}
        items.append(d)
    send({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": uri, "diagnostics": items}})
for msg in messages():
    method = msg.get("method")
    if method == "initialize":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": {"capabilities": {"hoverProvider": True, "textDocumentSync": 1}}})
    elif method == "textDocument/hover":
        pos = msg["params"]["position"]
        if pos["line"] in (1, 2):
            flood(msg["params"]["textDocument"]["uri"], int(sys.argv[1]), 200 if pos["line"] == 1 else 60000)
        send({"jsonrpc": "2.0", "id": msg["id"], "result": {"contents": {"kind": "markdown", "value": "**bench**"}}})
    elif method == "shutdown":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": None})
`);

/** Round trips written straight to the server's standard input, as the baseline. */
async function direct(serverPath) {
  const child = spawn('python3', [serverPath, String(FLOOD_BYTES)], { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffer = Buffer.alloc(0);
  let waiting = null;
  child.stdout.on('data', (d) => {
    buffer = Buffer.concat([buffer, d]);
    const head = buffer.indexOf('\r\n\r\n');
    if (head < 0) return;
    const length = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, head).toString())[1]);
    if (buffer.length < head + 4 + length) return;
    buffer = buffer.subarray(head + 4 + length);
    waiting?.();
  });
  const ask = (msg) =>
    new Promise((resolve) => {
      waiting = resolve;
      const body = Buffer.from(JSON.stringify(msg));
      child.stdin.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
    });
  await ask({ jsonrpc: '2.0', id: 0, method: 'initialize', params: { capabilities: {} } });
  const times = [];
  for (let i = 1; i <= ROUNDS; i++) {
    const t0 = process.hrtime.bigint();
    await ask({ jsonrpc: '2.0', id: i, method: 'textDocument/hover', params: { textDocument: { uri: 'file:///x.c' }, position: { line: 0, character: 1 } } });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  child.kill();
  return median(times);
}

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { openPath } from ${webModule('documents/index.ts')};
export { trustFolder } from ${webModule('workspace/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export { useLspServers as LanguageServerStore } from ${webModule('lsp/index.ts')};
export { LSPPlugin } from '@codemirror/lsp-client';
export { forEachDiagnostic } from '@codemirror/lint';
`;

const profile = makeProfile();
const work = path.join(profile.root, 'work');
mkdirSync(work);
const serverPath = path.join(profile.root, 'bench_server.py');
writeFileSync(serverPath, SERVER);
writeFileSync(path.join(work, 'bench.c'), Array.from({ length: 60_000 }, (_, i) => `int v${i} = ${i};`).join('\n') + '\n');
// The C entry of the catalog runs the bench server, through the user's command override.
const configDir = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
mkdirSync(configDir, { recursive: true });
writeFileSync(path.join(configDir, 'settings.json'), JSON.stringify({ lspCommands: { c: `python3 ${serverPath} ${FLOOD_BYTES}` } }));

const baseline = await direct(serverPath);
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 820 } });
  const { js } = await bundle(APP_SOURCE, 'OmbrixApp');
  await page.evaluate(js);
  await page.waitForSelector('.app .statusbar');
  await page.evaluate(async (work) => {
    await window.OmbrixApp.trustFolder(work);
    await window.OmbrixApp.openPath(work + '/bench.c');
  }, work);
  await page.waitForFunction(() => {
    const v = window.OmbrixApp.editor.view;
    return v && window.OmbrixApp.LSPPlugin.get(v) !== null;
  }, null, { timeout: 30_000 });

  const bridged = await page.evaluate(async (rounds) => {
    const plugin = window.OmbrixApp.LSPPlugin.get(window.OmbrixApp.editor.view);
    const params = { textDocument: { uri: plugin.uri }, position: { line: 0, character: 1 } };
    for (let i = 0; i < 20; i++) await plugin.client.request('textDocument/hover', params);
    const times = [];
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      await plugin.client.request('textDocument/hover', params);
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    // The page's parses per round trip, counted apart from the timed rounds.
    const parse = JSON.parse;
    let parses = 0;
    JSON.parse = (...a) => (parses++, parse(...a));
    for (let i = 0; i < 20; i++) await plugin.client.request('textDocument/hover', params);
    JSON.parse = parse;
    return { median: times[Math.floor(times.length / 2)], parses: parses / 20 };
  }, ROUNDS);

  const floodAt = (line) => page.evaluate(async (line) => {
    const app = window.OmbrixApp;
    const tab = app.appStore.getState().activeId;
    const plugin = app.LSPPlugin.get(app.editor.view);
    const frames = [];
    // Work on the page's thread: each parse of a text of a megabyte or more, and the long tasks.
    const parse = JSON.parse;
    const bigParses = [];
    JSON.parse = (text, ...rest) => {
      if (typeof text !== 'string' || text.length < 1 << 20) return parse(text, ...rest);
      const t = performance.now();
      try {
        return parse(text, ...rest);
      } finally {
        bigParses.push(performance.now() - t);
      }
    };
    const longTasks = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
    observer.observe({ type: 'longtask' });
    let running = true;
    const tick = (t) => {
      frames.push(t);
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    await new Promise((r) => setTimeout(r, 200));
    const t0 = performance.now();
    const before = app.LanguageServerStore.getState().problems[tab];
    const firstMark = () => {
      let first = null;
      app.forEachDiagnostic(app.editor.view.state, (d) => (first ??= d));
      return first;
    };
    const markBefore = firstMark();
    await plugin.client.request('textDocument/hover', { textDocument: { uri: plugin.uri }, position: { line, character: 1 } });
    // Shown: a new list in the Problems list, and marked in the editor.
    const shownYet = () => app.LanguageServerStore.getState().problems[tab] !== before && firstMark() !== null && firstMark() !== markBefore;
    while (!shownYet()) await new Promise((r) => setTimeout(r, 5));
    const shown = performance.now() - t0;
    await new Promise((r) => setTimeout(r, 300));
    running = false;
    JSON.parse = parse;
    observer.disconnect();
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    return {
      shown,
      longest: Math.max(...gaps),
      count: app.LanguageServerStore.getState().problems[tab].length,
      bigParses,
      longTasks: longTasks.sort((a, b) => b - a),
    };
  }, line);
  const floods = [
    ['piled on 200 lines', await floodAt(1)],
    ['one on each line', await floodAt(2)],
  ];

  const added = bridged.median - baseline;
  const ms = (list) => (list.length ? list.map((t) => t.toFixed(0)).join(', ') + ' ms' : 'none');
  console.log('language servers through the bridge');
  console.log(`  hover round trip, straight to the server   ${baseline.toFixed(3)} ms (median of ${ROUNDS})`);
  console.log(`  hover round trip, through the page client  ${bridged.median.toFixed(3)} ms (${bridged.parses} parses on the page each)`);
  console.log(`  added by the bridge                        ${added.toFixed(3)} ms  (target <= 1 ms: ${added <= 1 ? 'met' : 'NOT met'})`);
  for (const [shape, flood] of floods) {
    console.log(`  10 MB publishDiagnostics, ${flood.count} problems ${shape}: shown after ${flood.shown.toFixed(0)} ms`);
    console.log(`    longest frame meanwhile                  ${flood.longest.toFixed(0)} ms  (target <= 50 ms: ${flood.longest <= 50 ? 'met' : 'NOT met'})`);
    console.log(`    parses of a megabyte or more on the page thread: ${flood.bigParses.length} (${ms(flood.bigParses)})`);
    console.log(`    tasks over 50 ms on the page thread: ${ms(flood.longTasks)}`);
  }
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}

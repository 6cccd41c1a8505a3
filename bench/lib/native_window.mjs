// The native window for benchmarks: a display server of the bench's own (Xvfb), the
// program started on it with `--test-hooks` and driven over the hooks' standard input,
// and the ending of every process a bench started, by process group.

import { spawn } from 'node:child_process';

/** Ends every process of a detached child's group (SIGTERM, then SIGKILL after 5 s). */
export async function endGroup(child) {
  const signal = (sig) => {
    try {
      process.kill(-child.pid, sig);
    } catch {
      // the group is gone already
    }
  };
  const exited = child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once('exit', r));
  signal('SIGTERM');
  const late = setTimeout(() => signal('SIGKILL'), 5000);
  await exited;
  clearTimeout(late);
  // Children of the group may outlive its leader by a moment.
  for (let i = 0; i < 50; i++) {
    try {
      process.kill(-child.pid, 0);
    } catch {
      return;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  signal('SIGKILL');
}

/** Starts Xvfb on a free display; answers { display, stop }. */
export async function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${err}`)), 20_000);
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${out.trim()}`);
      }
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err}`)));
  });
  return { display, stop: () => endGroup(child) };
}

/**
 * Starts the program's native window on a display with the test hooks. Answers
 * { child, loaded, evaluate, stop }: `loaded` settles when the page has loaded,
 * `evaluate(body)` runs a function body in the page and answers its value.
 */
export function startNative(program, { display, env = {}, args = [] }) {
  const child = spawn(program, ['--test-hooks', ...args], {
    env: {
      ...process.env,
      ...env,
      DISPLAY: display,
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      NO_AT_BRIDGE: '1',
      GDK_BACKEND: 'x11',
      GSETTINGS_BACKEND: 'memory',
    },
    stdio: ['pipe', 'pipe', 'pipe'],
    // A process group of its own: the program and its web processes end with it.
    detached: true,
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const waiting = new Map();
  let onLoaded;
  const loaded = new Promise((resolve) => (onLoaded = resolve));
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let nl;
    while ((nl = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, nl);
      buffer = buffer.slice(nl + 1);
      if (!line.startsWith('OMBRIX_TEST ')) continue;
      const report = JSON.parse(line.slice('OMBRIX_TEST '.length));
      if (report.event === 'loaded') onLoaded();
      if (report.id !== undefined && waiting.has(report.id)) {
        waiting.get(report.id)(report);
        waiting.delete(report.id);
      }
    }
  });
  let nextId = 0;
  const evaluate = (body) =>
    new Promise((resolve, reject) => {
      const id = ++nextId;
      waiting.set(id, (r) => (r.ok ? resolve(r.value) : reject(new Error(`${r.error}\n${stderr.slice(-2000)}`))));
      child.stdin.write(JSON.stringify({ id, hook: 'eval', body: { script: body } }) + '\n');
    });
  const timedLoad = Promise.race([
    loaded,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`the window did not load: ${stderr.slice(-2000)}`)), 60_000).unref()),
  ]);
  const stop = async () => {
    child.stdin.end();
    await endGroup(child);
  };
  return { child, loaded: timedLoad, evaluate, stop };
}

// Bundles interface modules for a browser test, to be loaded into the running page.
//
// The page's entry module exposes nothing, so a test bundles the modules it drives
// itself. Every import of core/shell.ts inside the bundle is replaced by a forwarder
// to the shell module instance the page itself loaded (the harness imports it as
// window.__e2eShell): the bundle's calls then share the page's one connection to the
// back end and reach it for real.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const ENTRY = 'virtual:ombrix-e2e-entry';
const PAGE_SHELL = '\0ombrix-page-shell';

// Every function and value the shell module exports, forwarded by name to the page's
// instance; the window object's methods through a proxy.
function pageShellSource() {
  const source = readFileSync(path.join(WEB, 'core/shell.ts'), 'utf8');
  const lines = ['const shell = () => window.__e2eShell;'];
  for (const [, name] of source.matchAll(/^export (?:async )?function (\w+)/gm)) {
    lines.push(`export const ${name} = (...args) => shell().${name}(...args);`);
  }
  for (const [, name] of source.matchAll(/^export const (\w+)/gm)) {
    if (name === 'appWindow') {
      lines.push('export const appWindow = new Proxy({}, { get: (_t, key) => (...args) => shell().appWindow[key](...args) });');
    } else lines.push(`export const ${name} = shell().${name};`);
  }
  return lines.join('\n');
}

/** An import line for a module of web/, by its path inside web/. */
export function webModule(relative) {
  return JSON.stringify(path.join(WEB, relative));
}

/**
 * Builds `source` (an ES module text) as one script that defines the global `name`
 * with the module's exports. Resolves {js, css}: the script and the style sheets the
 * bundled modules import.
 */
export async function bundle(source, name) {
  // The store's slices are added as the frame's start adds them, before the test's
  // own code runs; a source that loads app/main.tsx has added them already.
  source = `import { registerSlices } from ${webModule('app/slices.ts')};\nregisterSlices();\n${source}`;
  const result = await build({
    configFile: false,
    root: WEB,
    // As the page's own build: addresses relative to the page, below the run's prefix.
    base: './',
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
    plugins: [
      {
        name: 'ombrix-e2e-entry',
        enforce: 'pre',
        async resolveId(id, importer) {
          if (id.endsWith(ENTRY)) return `\0${ENTRY}`;
          if (!importer) return null;
          const resolved = await this.resolve(id, importer, { skipSelf: true });
          return resolved && resolved.id.endsWith('/core/shell.ts') ? PAGE_SHELL : null;
        },
        load(id) {
          if (id === `\0${ENTRY}`) return source;
          if (id === PAGE_SHELL) return pageShellSource();
          return null;
        },
      },
    ],
    build: {
      write: false,
      minify: false,
      cssCodeSplit: false,
      lib: { entry: ENTRY, formats: ['iife'], name, fileName: 'e2e-entry' },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  const js = `${output.find((o) => o.type === 'chunk').code}\nwindow.${name} = ${name};`;
  const css = output
    .filter((o) => o.type === 'asset' && o.fileName.endsWith('.css'))
    .map((o) => String(o.source))
    .join('\n');
  return { js, css };
}

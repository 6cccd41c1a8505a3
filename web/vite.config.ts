import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The built page starts its entry module through public/start.js, once the frame's outline
// in the page's markup is painted (the script says why). The entry keeps its address, so
// everything that names it (the preloads, the browser suite) stays as it is.
const ENTRY_TAG = /<script type="module" crossorigin src="([^"]+)"><\/script>/;
const startAfterFirstFrame: Plugin = {
  name: 'start-after-first-frame',
  apply: 'build',
  transformIndexHtml: {
    order: 'post',
    handler(html) {
      if (!ENTRY_TAG.test(html)) throw new Error('index.html: the entry module\'s script tag was not found');
      return html.replace(ENTRY_TAG, '<script src="./start.js" data-entry="$1"></script>');
    },
  },
};

export default defineConfig({
  // Relative addresses: the browser mode serves the page below the run's own prefix.
  base: './',
  plugins: [startAfterFirstFrame],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    // The page's only script is a module; the policy allows no inline script.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The shell module is an entry of its own ("/assets/shell-*.js") with its whole
      // interface, so the browser suite can import the very instance the page uses.
      input: { index: 'index.html', shell: 'core/shell.ts' },
      preserveEntrySignatures: 'exports-only',
      // The shell and its helpers share one chunk with the page; its exports keep their
      // names, so that importing the chunk the page preloads gives the suite the interface.
      output: { minifyInternalExports: false },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    setupFiles: ['testing/setup.ts'],
  },
});

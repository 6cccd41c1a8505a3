import { defineConfig } from 'vitest/config';

export default defineConfig({
  // Relative addresses: the browser mode serves the page below the run's own prefix.
  base: './',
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

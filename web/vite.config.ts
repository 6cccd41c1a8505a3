import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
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
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});

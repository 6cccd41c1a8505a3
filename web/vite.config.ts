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
      output: {
        // The shell module is a chunk of its own ("/assets/shell-*.js"), so the browser
        // suite can import the very instance the page uses.
        codeSplitting: { groups: [{ name: 'shell', test: /[\\/]core[\\/]shell\.ts$/ }] },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});

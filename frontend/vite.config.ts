import { sveltekit } from '@sveltejs/kit/vite';
import { searchForWorkspaceRoot } from 'vite';
import { defineConfig } from 'vitest/config';
import { fontsPlugin } from './scripts/fonts.mjs';

export default defineConfig({
  plugins: [fontsPlugin(), sveltekit()],
  // The guide's pictures lie outside the front end's folder (svelte.config.js).
  server: {
    port: 1420,
    strictPort: true,
    fs: { allow: [searchForWorkspaceRoot(process.cwd()), process.env.KELDMARK_GUIDE_SHOTS ?? '../data/guide'] },
  },
  // Fonts and the guide's pictures stay files of their own, served from the
  // asset table, never inlined (the guide shows only its own paths).
  build: { assetsInlineLimit: (file: string) => (/\.(woff2|webp)$/.test(file) ? false : undefined) },
  // Unit tests run the client build of the components, as the page does.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    include: ['src/**/*.test.ts', 'inject/**/*.test.ts'],
    environment: 'node',
    // Screens drawn whole in happy-dom (toolbar, settings tabs with every
    // icon) need more than the default 5 s on a busy machine.
    testTimeout: 15000,
    setupFiles: ['./vitest.setup.ts'],
  },
});

import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';
import { fontsPlugin } from './scripts/fonts.mjs';

export default defineConfig({
  plugins: [fontsPlugin(), sveltekit()],
  server: { port: 1420, strictPort: true },
  // Fonts stay files of their own, served from the asset table, never inlined.
  build: { assetsInlineLimit: (file: string) => (file.endsWith('.woff2') ? false : undefined) },
  // Unit tests run the client build of the components, as the page does.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    include: ['src/**/*.test.ts', 'inject/**/*.test.ts'],
    environment: 'node',
    // Screens drawn whole in happy-dom (toolbar, settings tabs with every
    // icon) need more than the default 5 s on a busy machine.
    testTimeout: 15000,
  },
});

import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The native build passes its own output folders so that several build trees
// never share one.
const pages = process.env.KELDMARK_FRONTEND_OUT ?? 'build';
const outDir = process.env.KELDMARK_FRONTEND_WORK ?? '.svelte-kit';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({ pages, assets: pages, fallback: 'index.html', strict: true }),
    outDir,
    paths: { base: '/__app' },
    output: { bundleStrategy: 'split' },
  },
};

export default config;

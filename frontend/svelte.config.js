import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The native build passes its own output folder, one per build tree.
const pages = process.env.KELDMARK_FRONTEND_OUT ?? 'build';
// The knowledge base's item catalog; the repository's stand-in by default.
const kbData = process.env.KELDMARK_KB_DATA ?? '../data/kb';
// The guide's pictures; the repository's shots of the client by default.
const guideShots = process.env.KELDMARK_GUIDE_SHOTS ?? '../data/guide';
// Every setting's default, the list the native side is built from too.
const settingDefaults = '../src/ruzad_ived/settings/defaults.json';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({ pages, assets: pages, fallback: 'index.html', strict: true }),
    paths: { base: '/__app' },
    output: { bundleStrategy: 'split' },
    alias: { $kbdata: kbData, $guideshots: guideShots, $settingdefaults: settingDefaults },
  },
};

export default config;

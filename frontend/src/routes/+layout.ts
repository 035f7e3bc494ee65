// A single page served from the executable: no server rendering, no prerendering.
export const ssr = false;
export const prerender = false;

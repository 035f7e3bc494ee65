// Runs before the first paint: a system that asks for less motion gets it
// from the start; the theme service keeps it later.
try {
  if (window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
    document.documentElement.setAttribute('data-motion', 'reduce');
  }
} catch {
  // The default look still paints.
}

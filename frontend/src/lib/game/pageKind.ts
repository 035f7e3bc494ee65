// The kind of the page the game frame shows, as `get_current_page` answers
// it: a kind name ("Castle", "Map"...), lower-cased here; older answers
// carried it as {kind}. Anything else is no kind.
export function pageKindOfAnswer(answer: unknown): string | null {
  const kind = typeof answer === 'string' ? answer : (answer as { kind?: unknown } | null)?.kind;
  return typeof kind === 'string' && kind !== '' ? kind.toLowerCase() : null;
}

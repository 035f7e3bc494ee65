// The guide's page HTML through an allow-list of its elements and
// attributes: anything else is dropped (its text kept), links only to
// another chapter, an anchor of the page or a web address.

const ELEMENTS = new Set([
  'P', 'H2', 'H3', 'DIV', 'SPAN', 'FIGURE', 'IMG', 'FIGCAPTION', 'TABLE', 'THEAD', 'TBODY', 'TR', 'TH', 'TD', 'UL', 'OL', 'LI',
  'CODE', 'A', 'STRONG', 'EM', 'BR',
]);
// Dropped with everything inside.
const DROPPED = new Set(['SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'TEMPLATE', 'NOSCRIPT']);

const WEB = /^https?:\/\//i;
// An image of the build's own assets: a path of this origin, no scheme.
const OWN_PATH = /^\/(?!\/)[^\s\\]*$/;

function allowed(element: Element, name: string, value: string): boolean {
  if (name === 'class') return true;
  switch (element.tagName) {
    case 'H2':
    case 'H3':
      return name === 'id';
    case 'A':
      if (name === 'data-guide-chapter' || name === 'data-guide-anchor') return true;
      return name === 'href' && (value.startsWith('#') || WEB.test(value));
    case 'IMG':
      return name === 'alt' || name === 'loading' || (name === 'src' && OWN_PATH.test(value));
    case 'TD':
    case 'TH':
      return name === 'colspan' || name === 'rowspan';
    default:
      return false;
  }
}

function clean(node: Node): void {
  for (const child of [...node.childNodes]) {
    if (child.nodeType === 3) continue;
    if (child.nodeType !== 1) {
      child.remove();
      continue;
    }
    const element = child as Element;
    if (DROPPED.has(element.tagName)) {
      element.remove();
      continue;
    }
    clean(element);
    if (!ELEMENTS.has(element.tagName)) {
      element.replaceWith(...element.childNodes);
      continue;
    }
    for (const attribute of [...element.attributes]) {
      if (!allowed(element, attribute.name.toLowerCase(), attribute.value.trim())) element.removeAttribute(attribute.name);
    }
  }
}

export function sanitizeGuideHtml(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  clean(template.content);
  return template.innerHTML;
}

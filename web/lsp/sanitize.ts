// Documentation that servers send (Markdown rendered to HTML) before it reaches the page.
// The HTML is parsed into an inert document, elements that can run or load anything are
// removed with their content, and every other element keeps only `class`, a web or in-page
// `href` and a web or image-data `src`. The editor's client library inserts the result as
// markup, so it is written back by our own serialiser, which escapes every "<", ">", "&"
// and quote in text and attribute values: parsing it again can only rebuild the elements
// written here, whatever parser differences the input tried to exploit. Elements whose
// content the HTML parser reads as raw text (noscript, xmp, title and the like) are removed
// too, since their content would read differently the second time.

const REMOVED = new Set([
  'script', 'style', 'iframe', 'object', 'embed', 'link', 'meta', 'base', 'form', 'input', 'button',
  'textarea', 'select', 'svg', 'math', 'template', 'frame', 'frameset',
  'noscript', 'noembed', 'noframes', 'xmp', 'plaintext', 'title', 'listing',
]);

const VOID = new Set(['area', 'br', 'col', 'hr', 'img', 'source', 'track', 'wbr']);

const PLAIN_TAG = /^[a-z][a-z0-9-]*$/;

function allowedAttribute(name: string, value: string): boolean {
  const v = value.trim().toLowerCase();
  if (name === 'class') return true;
  if (name === 'href') return v.startsWith('http:') || v.startsWith('https:') || v.startsWith('#');
  if (name === 'src') return v.startsWith('http:') || v.startsWith('https:') || v.startsWith('data:image/');
  return false;
}

function escapeText(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function writeNode(node: Node, out: string[]): void {
  if (node.nodeType === Node.TEXT_NODE) {
    out.push(escapeText(node.nodeValue ?? ''));
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE) return;  // comments, processing instructions
  const el = node as Element;
  const tag = el.localName;
  if (REMOVED.has(tag) || el.namespaceURI !== 'http://www.w3.org/1999/xhtml') return;
  if (!PLAIN_TAG.test(tag)) {
    // A malformed tag name is dropped; what it held stays.
    for (const child of Array.from(el.childNodes)) writeNode(child, out);
    return;
  }
  out.push('<', tag);
  for (const attr of Array.from(el.attributes)) {
    if (allowedAttribute(attr.name, attr.value)) out.push(' ', attr.name, '="', escapeText(attr.value), '"');
  }
  out.push('>');
  if (VOID.has(tag)) return;
  for (const child of Array.from(el.childNodes)) writeNode(child, out);
  out.push('</', tag, '>');
}

/** The HTML cleaned as described above. */
export function sanitizeHTML(html: string): string {
  const doc = new DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html');
  const out: string[] = [];
  for (const child of Array.from(doc.body.childNodes)) writeNode(child, out);
  return out.join('');
}

// Links in editor tooltips and server documentation never navigate the page: a web address
// opens in the system browser, anything else does nothing.

import { openUrl } from '../core/shell';

const DOCUMENTATION = '.cm-tooltip, .cm-lsp-documentation, .cm-panels';

/** Handles a click on a link inside documentation; true when it was one. */
export function handleDocumentationLink(e: MouseEvent, open: (url: string) => unknown = openUrl): boolean {
  const target = e.target as Element | null;
  const link = target?.closest?.('a[href]') as HTMLAnchorElement | null;
  if (!link || !link.closest(DOCUMENTATION)) return false;
  e.preventDefault();
  e.stopPropagation();
  let url: URL;
  try {
    // Only an absolute address counts: "#part" or a relative one would name the page itself.
    url = new URL((link.getAttribute('href') ?? '').trim());
  } catch {
    return true;
  }
  if (url.protocol === 'http:' || url.protocol === 'https:') Promise.resolve(open(url.href)).catch(() => {});
  return true;
}

let installed = false;

export function installDocumentationLinks(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  // Capturing, so that the page's own link handling never sees these clicks.
  window.addEventListener('click', (e) => handleDocumentationLink(e), true);
  window.addEventListener('auxclick', (e) => handleDocumentationLink(e), true);
}

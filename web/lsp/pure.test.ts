import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { catalogEntryFor, extensionOf, languageIdOf, typescriptInstall } from './catalog';
import { byListOrder, exitText, progressText, toProblems } from './diagnostics';
import { sanitizeHTML } from './sanitize';
import { fileUri, sameFile, uriPath } from './uri';

describe('file addresses', () => {
  it('encode each segment of a POSIX path and decode back', () => {
    const cases: [string, string][] = [
      ['/home/u/a.ts', 'file:///home/u/a.ts'],
      ['/home/u/my project/#1 ä%.cpp', 'file:///home/u/my%20project/%231%20%C3%A4%25.cpp'],
      ['/', 'file:///'],
    ];
    for (const [path, uri] of cases) {
      expect(fileUri(path)).toBe(uri);
      expect(uriPath(uri)).toBe(path);
    }
    expect(uriPath('FILE:///x/y')).toBe('/x/y');
    expect(uriPath('file://localhost/x')).toBe('/x');
    expect(uriPath('file://server/share/x')).toBeNull();
    expect(uriPath('https://example.com/x')).toBeNull();
    expect(uriPath('file:///bad%zz')).toBeNull();
    expect(sameFile('file:///a/b%20c', 'file:///a/b c')).toBe(true);
    expect(sameFile('file:///a/B', 'file:///a/b')).toBe(false);
  });
});

describe('the catalog', () => {
  it('serves a file by its extension, leaving out disabled servers', () => {
    expect(catalogEntryFor('/p/x.h')?.id).toBe('c');
    expect(catalogEntryFor('/p/x.h', ['c'])).toBeNull();
    expect(catalogEntryFor('/p/App.TSX')?.id).toBe('typescript');
    expect(catalogEntryFor('/p/Makefile')).toBeNull();
    expect(catalogEntryFor('/p/x.scss')?.id).toBe('css');
    expect(extensionOf('/a.b/c')).toBe('');
    expect(extensionOf('/p/.bashrc')).toBe('bashrc');
    const ids: [string, string][] = [['a.tsx', 'typescriptreact'], ['a.mjs', 'javascript'], ['a.hh', 'cpp'], ['a.h', 'c'], ['a.txt', 'plaintext']];
    for (const [file, id] of ids) expect(languageIdOf(file), file).toBe(id);
    expect(catalogEntryFor('/x.cpp')?.install).toBe('sudo apt-get install -y clangd');
    expect(typescriptInstall(true)).toBe('npm install -g typescript-language-server');
    expect(typescriptInstall(null)).toBe('npm install -g typescript-language-server typescript');
  });
});

describe('diagnostics', () => {
  const doc = Text.of(['int main() {', '  return x;', '}']);
  const d = (sl: number, sc: number, el: number, ec: number, severity?: number, message = 'm') => ({
    range: { start: { line: sl, character: sc }, end: { line: el, character: ec } },
    severity,
    message,
  });

  it('become offsets in the text, clamped to lines and to its end, sorted by start', () => {
    const problems = toProblems(doc, [d(1, 9, 1, 10, 1, 'b'), d(0, 4, 0, 8, 2, 'a'), d(7, 0, 8, 3, 3, 'past'), d(0, 99, 0, 120, 4, 'long'), d(1, 5, 0, 0, undefined, 'back')]);
    expect(problems.map((p) => [p.message, p.from, p.to, p.line, p.col, p.severity])).toEqual([
      ['a', 4, 8, 1, 5, 'warning'],
      ['long', 12, 12, 1, 100, 'hint'],
      ['back', 18, 18, 2, 6, 'error'],
      ['b', 22, 23, 2, 10, 'error'],
      ['past', doc.length, doc.length, 8, 1, 'info'],
    ]);
    const listed = [...problems].sort(byListOrder).map((p) => p.message);
    expect(listed).toEqual(['back', 'b', 'a', 'past', 'long']);
  });

  it('word a server end and its progress', () => {
    expect(exitText(1, 'one\n\n two \nthree\nfour\n')).toBe('Exited with code 1:  two \nthree\nfour');
    expect(exitText(null, '   ')).toBe('Exited');
    expect(progressText({ kind: 'begin', title: 'Indexing', percentage: 41.6 })).toBe('Indexing 42%');
    expect(progressText({ kind: 'report', message: '3/10' })).toBe('3/10');
    expect(progressText({ kind: 'report' })).toBe('Working');
    expect(progressText({ kind: 'end' })).toBeNull();
  });
});

describe('documentation HTML', () => {
  it('keeps text and harmless markup, drops what runs or loads', () => {
    const cases: [string, string][] = [
      ['<p>Hi <b>there</b></p>', '<p>Hi <b>there</b></p>'],
      ['<p onclick="alert(1)" class="x" style="color:red">t</p>', '<p class="x">t</p>'],
      ['a<script>alert(1)</script>b', 'ab'],
      ['<a href="javascript:alert(1)">x</a><a href=" HTTPS://e.org">y</a><a href="#s">z</a>', '<a>x</a><a href=" HTTPS://e.org">y</a><a href="#s">z</a>'],
      ['<img src="x" onerror="alert(1)"><img src="data:image/png;base64,AA">', '<img><img src="data:image/png;base64,AA">'],
      ['<svg><script>alert(1)</script></svg><math><mi>x</mi></math>ok', 'ok'],
      ['<iframe src="https://e.org"></iframe><form><input></form><style>*{}</style>', ''],
      ['1 &lt; 2 &amp; "q"', '1 &#60; 2 &#38; &#34;q&#34;'],
    ];
    for (const [html, out] of cases) expect(sanitizeHTML(html), html).toBe(out);
  });

  it('cannot be turned into markup by parsing it again', () => {
    const attacks = [
      '<noscript><p title="</noscript><img src=x onerror=alert(1)>">',
      '<template><img src=x onerror=alert(1)></template>',
      '<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">',
      '<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>',
      '<xmp><img src=x onerror=alert(1)></xmp>',
      '<a href="https://e.org" title="x"><img src=x onerror=alert(1)>',
    ];
    for (const html of attacks) {
      const once = sanitizeHTML(html);
      const holder = document.createElement('div');
      holder.innerHTML = once;
      const all = [...holder.querySelectorAll('*')];
      expect(all.some((el) => [...el.attributes].some((a) => a.name.startsWith('on'))), html).toBe(false);
      expect(holder.querySelector('script, style, iframe, noscript, template, svg, math'), html).toBeNull();
      // Stable: what the page builds from it writes back the same.
      expect(sanitizeHTML(holder.innerHTML), html).toBe(once);
    }
  });
});

describe('documentation links', () => {
  it('open web addresses outside the page and never navigate it', async () => {
    const { handleDocumentationLink } = await import('./links');
    document.body.innerHTML =
      '<div class="cm-tooltip"><a id="web" href="https://example.org/x">w</a><a id="js" href="javascript:alert(1)">j</a><a id="in" href="#part">i</a></div><a id="out" href="https://example.org">o</a>';
    const opened: string[] = [];
    const click = (id: string) => {
      const e = new MouseEvent('click', { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(e);
      return e;
    };
    const listener = (e: Event) => handleDocumentationLink(e as MouseEvent, (u) => opened.push(u));
    window.addEventListener('click', listener, true);
    try {
      for (const id of ['web', 'js', 'in']) expect(click(id).defaultPrevented, id).toBe(true);
      expect(click('out').defaultPrevented).toBe(false);
      expect(opened, JSON.stringify(opened)).toEqual(['https://example.org/x']);
    } finally {
      window.removeEventListener('click', listener, true);
    }
  });
});

// Which language mode a document gets: from its file name, from the beginning of
// its text, or by a name the user chose. JSON is part of the page and ready at
// once; the JavaScript family's support is fetched the first time a file of it is
// opened (the code the language list's own JavaScript entry loads), and every
// other language comes from CodeMirror's language list, its support fetched the
// first time it is needed.

import { json } from '@codemirror/lang-json';
import { LanguageDescription, type LanguageSupport } from '@codemirror/language';
import { languages } from '@codemirror/language-data';
import { sniffLanguage } from './sniff';

export { sniffLanguage };

export const PLAIN_TEXT = 'Plain Text';

/** A language mode and how to get its support (nothing for Plain Text). */
export interface LanguageChoice {
  name: string;
  load: () => Promise<LanguageSupport | null>;
}

const plainText: LanguageChoice = { name: PLAIN_TEXT, load: async () => null };

/** One support instance per choice, shared by every document; a failed fetch is tried again next time. */
function shared(name: string, make: () => LanguageSupport | Promise<LanguageSupport>): LanguageChoice {
  let support: Promise<LanguageSupport> | null = null;
  return {
    name,
    load: () => {
      support ??= Promise.resolve(make()).catch((error: unknown) => {
        support = null;
        throw error;
      });
      return support;
    },
  };
}

function javascriptFamily(name: string, config: { jsx?: boolean; typescript?: boolean }): LanguageChoice {
  return shared(name, () => import('@codemirror/lang-javascript').then((m) => m.javascript(config)));
}

// The supports of the file types the editor sees most, by extension.
const pageJson = shared('JSON', () => json());
const PAGE_BY_EXTENSION: Readonly<Record<string, LanguageChoice>> = {
  json: pageJson,
  jsonc: pageJson,
  json5: pageJson,
  har: pageJson,
  webmanifest: pageJson,
  ...sameFor(['js', 'mjs', 'cjs'], javascriptFamily('JavaScript', {})),
  ...sameFor(['ts', 'mts', 'cts'], javascriptFamily('TypeScript', { typescript: true })),
  jsx: javascriptFamily('JSX', { jsx: true }),
  tsx: javascriptFamily('TSX', { jsx: true, typescript: true }),
};

function sameFor(extensions: string[], choice: LanguageChoice): Record<string, LanguageChoice> {
  return Object.fromEntries(extensions.map((e) => [e, choice]));
}

function fromDescription(description: LanguageDescription): LanguageChoice {
  return { name: description.name, load: () => description.load() };
}

/** "Plain Text" first, then every language of the list in the user's alphabetical order. */
export const languageNames: readonly string[] = [
  PLAIN_TEXT,
  ...languages.map((l) => l.name).sort((a, b) => a.localeCompare(b)),
];

function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

/** The language for a file: by its extension, by the list's file-name rules, then by the text's beginning. */
export function languageForPath(path: string | null, text = ''): LanguageChoice {
  if (path) {
    const lower = path.toLowerCase();
    const dot = lower.lastIndexOf('.');
    const slash = Math.max(lower.lastIndexOf('/'), lower.lastIndexOf('\\'));
    if (dot > slash) {
      const own = PAGE_BY_EXTENSION[lower.slice(dot + 1)];
      if (own) return own;
    }
    // The list's name patterns are case-sensitive ("Dockerfile", "PKGBUILD") and its
    // extensions lower case, so the name is tried as written, then in lower case.
    const name = baseName(path);
    const found =
      LanguageDescription.matchFilename(languages, name) ??
      LanguageDescription.matchFilename(languages, name.toLowerCase());
    if (found) return fromDescription(found);
  }
  const sniffed = sniffLanguage(text);
  return sniffed === null ? plainText : languageByName(sniffed);
}

/** The language of a name; a name that matches nothing gives Plain Text. */
export function languageByName(name: string): LanguageChoice {
  if (name === PLAIN_TEXT) return plainText;
  if (name === 'JSON') return pageJson;
  const found = LanguageDescription.matchLanguageName(languages, name, true);
  return found ? fromDescription(found) : plainText;
}

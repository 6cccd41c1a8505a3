// The folder rules of the interface, checked over the whole tree on every test
// run. `core/` imports nothing outside itself; a feature folder imports `core/`,
// the frame's registries (`app/commands.ts`, `app/panels.ts`) and other features'
// `index.ts`, nothing deeper; the frame imports features only through their
// `index.ts`; the global style sheets are the frame's alone. Every export of
// `core/` carries a doc comment. The browser suite (e2e/) bundles modules for
// its pages and stands outside these rules.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const WEB = path.dirname(fileURLToPath(import.meta.url));
const SKIPPED = new Set(['node_modules', 'dist', 'e2e', 'public']);
const REGISTRIES = new Set(['app/commands.ts', 'app/panels.ts']);
const SOURCE = /\.(ts|tsx)$/;
const INDEX = /^index\.tsx?$/;
// This file's fixtures are texts of other files, not imports of its own.
const SELF = 'tree.test.ts';

// Static imports and re-exports, bare imports, dynamic and type-level import(),
// and module augmentations: every way a file can reach another module.
const SPECIFIERS = [
  /^\s*(?:import|export)\b[^'"]*?\bfrom\s*['"]([^'"]+)['"]/gm,
  /^\s*import\s*['"]([^'"]+)['"]/gm,
  /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g,
  /^\s*declare\s+module\s+['"]([^'"]+)['"]/gm,
];

/** The relative module specifiers of one file's text. */
function specifiers(text: string): string[] {
  const out: string[] = [];
  for (const pattern of SPECIFIERS) {
    for (const match of text.matchAll(pattern)) {
      if (match[1].startsWith('.') || match[1].startsWith('/')) out.push(match[1]);
    }
  }
  return out;
}

/** The top folder of a path inside web/, or '' for a file at web/'s top. */
function topOf(file: string): string {
  const at = file.indexOf('/');
  return at < 0 ? '' : file.slice(0, at);
}

/**
 * The file a specifier names, inside web/, among the files given; a folder
 * names its index.ts. Null when it leaves web/ or names no known file.
 */
function resolve(from: string, spec: string, files: ReadonlySet<string>): string | null {
  const base = spec.startsWith('/') ? spec.slice(1) : path.posix.join(path.posix.dirname(from), spec);
  if (base.startsWith('..')) return null;
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return /\.(css|svg|json)$/.test(base) ? base : null;
}

/** Why an import of `to` from `from` breaks the folder rules, or null when it keeps them. */
function importFault(from: string, to: string): string | null {
  const source = topOf(from);
  const target = topOf(to);
  if (source === target || target === 'core') return null;
  if (source === 'core') return 'core imports nothing outside core';
  if (target === 'styles') return source === 'app' ? null : 'the global style sheets are the frame\'s';
  if (target === 'app') return REGISTRIES.has(to) ? null : 'a feature reaches the frame only through its registries';
  if (target === '') return 'nothing imports the top-level files';
  const inside = to.slice(target.length + 1);
  return INDEX.test(inside) ? null : `another feature is reached only through ${target}/index.ts`;
}

/** The faults of a tree given as its files (paths inside web/) and their texts. */
export function layoutFaults(tree: ReadonlyMap<string, string>): string[] {
  const files = new Set(tree.keys());
  const faults: string[] = [];
  for (const [file, text] of tree) {
    for (const spec of specifiers(text)) {
      const to = resolve(file, spec, files);
      if (to === null) {
        faults.push(`${file}: '${spec}' names no file inside web/`);
        continue;
      }
      const fault = importFault(file, to);
      if (fault) faults.push(`${file}: '${spec}': ${fault}`);
    }
    if (topOf(file) === 'core' && !/\.test\.tsx?$/.test(file)) faults.push(...undocumentedExports(file, text));
  }
  return faults;
}

const DECLARATION = /^export\s+(?:default\s+)?(?:async\s+)?(?:const|let|function|class|interface|type|enum)\s+(\w+)/;

/** The exports of a core file without a doc comment right above them. */
function undocumentedExports(file: string, text: string): string[] {
  const faults: string[] = [];
  let previous = '';
  for (const line of text.split('\n')) {
    const match = DECLARATION.exec(line);
    if (match && !previous.trimEnd().endsWith('*/')) faults.push(`${file}: export ${match[1]} has no doc comment`);
    if (line.trim() !== '') previous = line;
  }
  return faults;
}

function readTree(): Map<string, string> {
  const tree = new Map<string, string>();
  const walk = (rel: string) => {
    for (const entry of readdirSync(path.join(WEB, rel), { withFileTypes: true })) {
      const child = rel === '' ? entry.name : `${rel}/${entry.name}`;
      if (entry.isDirectory()) {
        if (!SKIPPED.has(child)) walk(child);
      } else if (SOURCE.test(entry.name) && child !== SELF) {
        tree.set(child, readFileSync(path.join(WEB, child), 'utf8'));
      }
    }
  };
  walk('');
  return tree;
}

describe('folder rules', () => {
  it('hold for the whole interface', () => {
    expect(layoutFaults(readTree())).toEqual([]);
  });

  const base: Array<[string, string]> = [
    ['core/store.ts', '/** The store. */\nexport const appStore = 1;\n'],
    ['core/call.ts', "import { invoke } from './shell';\n/** Calls. */\nexport function call() {}\n"],
    ['core/shell.ts', '/** Invokes. */\nexport function invoke() {}\n'],
    ['git/api.ts', "import { call } from '../core/call';\n"],
    ['git/state.ts', "import { addSlice } from '../core/store';\ndeclare module '../core/store' {}\n"],
    ['git/index.ts', "export * from './api';\nexport * from './state';\n"],
    ['app/panels.ts', "import { git } from '../git';\n"],
    ['app/Frame.tsx', "import '../styles/index.css';\nimport type { GitSlice } from '../git/index';\n"],
  ];

  it.each([
    ['a sound tree', [], []],
    ['core reaching a feature', [['core/bus.ts', "import { git } from '../git';\n"]], ["core/bus.ts: '../git': core imports nothing outside core"]],
    ['core reaching the frame by a type import', [['core/bus.ts', "import type { X } from '../app/panels';\n"]], ["core/bus.ts: '../app/panels': core imports nothing outside core"]],
    ['a feature reaching into another', [['search/api.ts', "import { call } from '../git/api';\n"]], ["search/api.ts: '../git/api': another feature is reached only through git/index.ts"]],
    ['a feature using another\'s index', [['search/api.ts', "import { git } from '../git';\nimport type { GitSlice } from '../git/index.ts';\n"]], []],
    ['a dynamic import in a test', [['search/api.test.ts', "const m = await import('../git/state');\n"]], ["search/api.test.ts: '../git/state': another feature is reached only through git/index.ts"]],
    ['a type-level import()', [['search/x.ts', "let m: typeof import('../git/api');\n"]], ["search/x.ts: '../git/api': another feature is reached only through git/index.ts"]],
    ['an augmentation of another feature', [['search/state.ts', "declare module '../git/state' {}\n"]], ["search/state.ts: '../git/state': another feature is reached only through git/index.ts"]],
    ['a feature using a registry', [['search/index.ts', "import { x } from '../app/panels';\n"]], []],
    ['a feature reaching into the frame', [['search/index.ts', "import { Frame } from '../app/Frame';\n"]], ["search/index.ts: '../app/Frame': a feature reaches the frame only through its registries"]],
    ['a feature importing the global styles', [['search/Panel.tsx', "import '../styles/base.css';\n"]], ["search/Panel.tsx: '../styles/base.css': the global style sheets are the frame's"]],
    ['a name that is not there', [['search/api.ts', "import { x } from '../gitt';\n"]], ["search/api.ts: '../gitt' names no file inside web/"]],
    ['an undocumented core export', [['core/bus.ts', '// A note.\nexport const bus = {};\n']], ['core/bus.ts: export bus has no doc comment']],
  ] as Array<[string, Array<[string, string]>, string[]]>)('%s', (_case, extra, expected) => {
    expect(layoutFaults(new Map([...base, ...extra]))).toEqual(expected);
  });
});

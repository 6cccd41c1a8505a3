// The folder rules of the interface, checked over the whole tree on every test
// run. `core/` imports nothing outside itself; a feature folder imports `core/`,
// the frame's registries (`app/commands.ts`, `app/panels.ts`, `app/ui/`) and
// other features' `index.ts`, nothing deeper; the frame imports features only
// through their `index.ts`; the global style sheets are the frame's alone. Every
// export of `core/` carries a doc comment. The browser suite (e2e/) bundles
// modules for its pages and stands outside these rules.
//
// The features stand on floors, and an import runs only downwards: a feature
// imports features of lower floors, never one of its own floor or above, so
// no two features can need each other. Upward needs go through the registries
// or the bus. The frame's registries sit just above `settings` and reach
// nothing higher, so that every feature may use them without a circle.
// `testing/` is vitest's support: only tests import it, and it stands on no floor.

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const WEB = path.dirname(fileURLToPath(import.meta.url));
const SKIPPED = new Set(['node_modules', 'dist', 'e2e', 'public']);
const REGISTRIES = new Set(['app/commands.ts', 'app/panels.ts']);
// The frame's files that the registries read in turn: on the registries' floor too.
const REGISTRY_FLOOR = new Set([...REGISTRIES, 'app/layout/state.ts']);
const SHARED_UI = /^app\/ui\//;
const TEST_SUPPORT = 'testing';
const TEST_FILE = /\.test\.tsx?$/;
// The registries' node in the graph of features.
const REGISTRY_NODE = 'app registries';

/**
 * The floors, bottom up. `core` is below them all and the frame (`app`) above
 * them all; a feature imports only features of lower floors.
 */
export const FLOORS: readonly (readonly string[])[] = [
  ['settings'],
  [REGISTRY_NODE],
  ['files'],
  ['workspace'],
  ['editor'],
  ['bigfile'],
  ['json'],
  ['documents'],
  ['session'],
  ['compare'],
  ['format', 'git', 'http', 'terminal'],
  ['explorer', 'lsp'],
  ['search'],
  // The Scripts panel shows the Explorer's tree; macros share the scripts' run question.
  ['scripts'],
  ['macros'],
];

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
  if (target === TEST_SUPPORT) return TEST_FILE.test(from) ? null : 'only tests use testing/';
  if (source === 'core') return 'core imports nothing outside core';
  if (target === 'styles') return source === 'app' ? null : 'the global style sheets are the frame\'s';
  if (target === 'app') {
    return REGISTRIES.has(to) || SHARED_UI.test(to) ? null : 'a feature reaches the frame only through its registries';
  }
  if (target === '') return 'nothing imports the top-level files';
  const inside = to.slice(target.length + 1);
  return INDEX.test(inside) ? null : `another feature is reached only through ${target}/index.ts`;
}

/** The node of a file in the graph of features: its top folder, or the registries' floor. */
function nodeOf(file: string): string {
  return REGISTRY_FLOOR.has(file) || SHARED_UI.test(file) ? REGISTRY_NODE : topOf(file);
}

const FLOOR_OF = new Map<string, number>(FLOORS.flatMap((names, at) => names.map((name) => [name, at + 1] as [string, number])));

/** The floor of a node: 0 for core, one above every floor for the frame, undefined for a folder on no floor. */
function floorOf(node: string): number | undefined {
  if (node === 'core') return 0;
  if (node === 'app') return FLOORS.length + 1;
  return FLOOR_OF.get(node);
}

/** Why an import between two nodes runs against the floors, or null when it runs downwards. */
function floorFault(source: string, target: string): string | null {
  if (source === target || target === 'styles' || target === '' || source === '') return null;
  if (source === TEST_SUPPORT || target === TEST_SUPPORT) return null;
  const from = floorOf(source);
  const to = floorOf(target);
  if (from === undefined) return `${source} stands on no floor`;
  if (to === undefined) return `${target} stands on no floor`;
  if (to < from) return null;
  return to === from ? `${target} is on ${source}'s own floor` : `${target} is on a higher floor than ${source}`;
}

/** The circles in a graph of nodes, each as its nodes in order from the smallest name, once. */
function circles(edges: ReadonlyMap<string, ReadonlySet<string>>): string[] {
  // Tarjan's strongly connected components; every component of two or more nodes holds a circle.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[] = [];
  let next = 0;
  const visit = (node: string) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const to of edges.get(node) ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node)!, low.get(to)!));
      } else if (onStack.has(to)) {
        low.set(node, Math.min(low.get(node)!, index.get(to)!));
      }
    }
    if (low.get(node) === index.get(node)) {
      const component: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        component.push(member);
      } while (member !== node);
      if (component.length > 1) found.push(component.sort().join(', '));
    }
  };
  for (const node of [...edges.keys()].sort()) if (!index.has(node)) visit(node);
  return found.sort();
}

/** The faults of a tree given as its files (paths inside web/) and their texts. */
export function layoutFaults(tree: ReadonlyMap<string, string>): string[] {
  const files = new Set(tree.keys());
  const faults: string[] = [];
  const edges = new Map<string, Set<string>>();
  for (const [file, text] of tree) {
    for (const spec of specifiers(text)) {
      const to = resolve(file, spec, files);
      if (to === null) {
        faults.push(`${file}: '${spec}' names no file inside web/`);
        continue;
      }
      const [source, target] = [nodeOf(file), nodeOf(to)];
      const fault = importFault(file, to) ?? floorFault(source, target);
      if (fault) faults.push(`${file}: '${spec}': ${fault}`);
      if (source !== target && source !== TEST_SUPPORT && target !== TEST_SUPPORT) {
        if (!edges.has(source)) edges.set(source, new Set());
        edges.get(source)!.add(target);
      }
    }
    if (topOf(file) === 'core' && !/\.test\.tsx?$/.test(file)) faults.push(...undocumentedExports(file, text));
    if (/^[a-z]+\/index\.tsx?$/.test(file)) faults.push(...unlistedExports(file, text));
  }
  for (const circle of circles(edges)) faults.push(`a circle between ${circle}`);
  return faults;
}

/**
 * The faults of a feature's index.ts as a named list: no `export *`, and every
 * name it passes on has a one-line comment right above it.
 */
function unlistedExports(file: string, text: string): string[] {
  const faults: string[] = [];
  if (/^\s*export\s+\*/m.test(text)) faults.push(`${file}: export * hides what other features may use`);
  for (const block of text.matchAll(/^export\s+(?:type\s+)?\{([^}]*)\}\s*from/gm)) {
    let commented = false;
    for (const line of block[1].split('\n')) {
      const item = line.trim();
      if (item.startsWith('//')) commented = true;
      else if (item !== '') {
        if (!commented) faults.push(`${file}: ${item.replace(/,$/, '')} has no comment`);
        commented = false;
      }
    }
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
    ['git/index.ts', "export {\n  // The git commands.\n  git,\n} from './api';\n"],
    ['app/panels.ts', "import { appStore } from '../core/store';\n"],
    ['app/main.tsx', "import { git } from '../git';\n"],
    ['app/Frame.tsx', "import '../styles/index.css';\nimport type { GitSlice } from '../git/index';\n"],
  ];

  it.each([
    ['a sound tree', [], []],
    ['core reaching a feature', [['core/bus.ts', "import { git } from '../git';\n"]], ["core/bus.ts: '../git': core imports nothing outside core", 'a circle between core, git']],
    ['core reaching the frame by a type import', [['core/bus.ts', "import type { X } from '../app/panels';\n"]], ["core/bus.ts: '../app/panels': core imports nothing outside core", 'a circle between app registries, core']],
    ['a feature reaching into another', [['search/api.ts', "import { call } from '../git/api';\n"]], ["search/api.ts: '../git/api': another feature is reached only through git/index.ts"]],
    ['a feature using another\'s index', [['search/api.ts', "import { git } from '../git';\nimport type { GitSlice } from '../git/index.ts';\n"]], []],
    ['a dynamic import in a test', [['search/api.test.ts', "const m = await import('../git/state');\n"]], ["search/api.test.ts: '../git/state': another feature is reached only through git/index.ts"]],
    ['a type-level import()', [['search/x.ts', "let m: typeof import('../git/api');\n"]], ["search/x.ts: '../git/api': another feature is reached only through git/index.ts"]],
    ['an augmentation of another feature', [['search/state.ts', "declare module '../git/state' {}\n"]], ["search/state.ts: '../git/state': another feature is reached only through git/index.ts"]],
    ['a feature using a registry', [['search/index.ts', "import { x } from '../app/panels';\n"]], []],
    ['a feature reaching into the frame', [['search/index.ts', "import { Frame } from '../app/Frame';\n"]], ["search/index.ts: '../app/Frame': a feature reaches the frame only through its registries"]],
    ['a feature importing the global styles', [['search/Panel.tsx', "import '../styles/base.css';\n"]], ["search/Panel.tsx: '../styles/base.css': the global style sheets are the frame's"]],
    ['a name that is not there', [['search/api.ts', "import { x } from '../gitt';\n"]], ["search/api.ts: '../gitt' names no file inside web/"]],
    ['a feature using a lower floor', [['documents/open.ts', "import { fs } from '../files';\n"], ['files/index.ts', "import { x } from '../settings';\n"], ['settings/index.ts', '']], []],
    ['a feature using the shared controls', [['search/Panel.tsx', "import { QueryField } from '../app/ui/QueryField';\n"], ['app/ui/QueryField.tsx', "import { appStore } from '../../core/store';\n"]], []],
    ['a feature reaching up a floor', [['files/index.ts', "import { git } from '../git';\n"]], ["files/index.ts: '../git': git is on a higher floor than files"]],
    ['a type import up a floor', [['editor/manager.ts', "import type { DocumentRecord } from '../documents';\n"], ['documents/index.ts', '']], ["editor/manager.ts: '../documents': documents is on a higher floor than editor"]],
    ['a feature on its own floor', [['format/x.ts', "import { git } from '../git';\n"]], ["format/x.ts: '../git': git is on format's own floor"]],
    ['a feature reaching up to git', [['compare/x.ts', "import { git } from '../git';\n"]], ["compare/x.ts: '../git': git is on a higher floor than compare"]],
    ['a circle through a lower feature', [['editor/index.ts', "import { search } from '../search';\n"], ['search/index.ts', "import { editor } from '../editor';\n"]], ["editor/index.ts: '../search': search is on a higher floor than editor", 'a circle between editor, search']],
    ['a registry reaching a feature', [['app/panels.ts', "import '../search';\n"], ['search/index.ts', "import { x } from '../app/panels';\n"]], ["app/panels.ts: '../search': search is on a higher floor than app registries", 'a circle between app registries, search']],
    ['a folder on no floor', [['widgets/index.ts', "import { git } from '../git';\n"]], ["widgets/index.ts: '../git': widgets stands on no floor"]],
    ['a test using the test support', [['search/api.test.ts', "import { r } from '../testing/slices';\n"], ['testing/slices.ts', "import { appStore } from '../core/store';\n"]], []],
    ['a feature using the test support', [['search/api.ts', "import { r } from '../testing/slices';\n"], ['testing/slices.ts', '']], ["search/api.ts: '../testing/slices': only tests use testing/"]],
    ['an index that exports everything', [['git/index.ts', "export * from './api';\n"]], ['git/index.ts: export * hides what other features may use']],
    ['an index export without its comment', [['git/index.ts', "export {\n  // The commands.\n  git,\n  type GitSlice,\n} from './state';\n"]], ['git/index.ts: type GitSlice has no comment']],
    ['an undocumented core export', [['core/bus.ts', '// A note.\nexport const bus = {};\n']], ['core/bus.ts: export bus has no doc comment']],
  ] as Array<[string, Array<[string, string]>, string[]]>)('%s', (_case, extra, expected) => {
    expect(layoutFaults(new Map([...base, ...extra]))).toEqual(expected);
  });
});

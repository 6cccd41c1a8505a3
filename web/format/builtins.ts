// The formatters built into the page. Each is loaded the first time a document of
// its language is formatted, so that starting the program pays for none of them;
// a loaded formatter stays loaded.

import type { Options, Plugin } from 'prettier';
import type { FormatSettings } from './tables';

export type PrettierPluginName = 'babel' | 'estree' | 'typescript' | 'postcss' | 'html' | 'markdown' | 'yaml' | 'xml' | 'java';

/** Runs `load` once; a failed load is tried again next time. */
function once<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () => {
    loading ??= load().catch((error: unknown) => {
      loading = null;
      throw error;
    });
    return loading;
  };
}

const plugin = (m: unknown) => m as Plugin;

const prettierPlugins: Record<PrettierPluginName, () => Promise<Plugin>> = {
  babel: once(() => import('prettier/plugins/babel').then(plugin)),
  estree: once(() => import('prettier/plugins/estree').then(plugin)),
  typescript: once(() => import('prettier/plugins/typescript').then(plugin)),
  postcss: once(() => import('prettier/plugins/postcss').then(plugin)),
  html: once(() => import('prettier/plugins/html').then(plugin)),
  markdown: once(() => import('prettier/plugins/markdown').then(plugin)),
  yaml: once(() => import('prettier/plugins/yaml').then(plugin)),
  xml: once(() => import('@prettier/plugin-xml').then((m) => plugin(m.default))),
  java: once(() => import('prettier-plugin-java').then((m) => plugin(m.default))),
};

const prettier = once(() => import('prettier/standalone'));

export interface PrettierRun extends Omit<Options, 'plugins'> {
  plugins: readonly PrettierPluginName[];
}

/** Prettier's standalone formatter with the named plugins, all loaded at once. */
export async function runPrettier(text: string, options: PrettierRun): Promise<string> {
  const [standalone, ...plugins] = await Promise.all([prettier(), ...options.plugins.map((p) => prettierPlugins[p]())]);
  return standalone.format(text, { ...options, plugins });
}

// The WebAssembly formatters: the module and its compiled code, initialised once.
function wasmFormatter<M extends { default: () => Promise<unknown> }>(load: () => Promise<M>): () => Promise<M> {
  return once(async () => {
    const m = await load();
    await m.default();
    return m;
  });
}

const clangFormat = wasmFormatter(() => import('@wasm-fmt/clang-format/vite'));
const gofmt = wasmFormatter(() => import('@wasm-fmt/gofmt/vite'));
const ruff = wasmFormatter(() => import('@wasm-fmt/ruff_fmt/vite'));
const shfmt = wasmFormatter(() => import('@wasm-fmt/shfmt/vite'));
const sqlFormatter = once(() => import('sql-formatter'));

export async function runClangFormat(text: string, fileName: string, style: string): Promise<string> {
  return (await clangFormat()).format(text, fileName, style);
}

export async function runGofmt(text: string): Promise<string> {
  return (await gofmt()).format(text);
}

export async function runRuff(text: string, settings: FormatSettings): Promise<string> {
  return (await ruff()).format(text, undefined, {
    indent_style: settings.insertSpaces ? 'space' : 'tab',
    indent_width: settings.tabSize,
  });
}

/** `indent` 0 means tabs. */
export async function runShfmt(text: string, indent: number): Promise<string> {
  return (await shfmt()).format(text, 'script.sh', { indent });
}

export async function runSqlFormatter(text: string, language: string, settings: FormatSettings): Promise<string> {
  const { format } = await sqlFormatter();
  return format(text, {
    language: language as never,
    tabWidth: settings.tabSize,
    useTabs: !settings.insertSpaces,
  });
}

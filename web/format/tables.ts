// Which formatter serves which language: Prettier's parsers for the web languages,
// and for the others an installed formatter program with a formatter built into
// the page as its fallback. Language names are the editor's language-mode names.

import {
  runClangFormat,
  runGofmt,
  runPrettier,
  runRuff,
  runShfmt,
  runSqlFormatter,
  type PrettierPluginName,
} from './builtins';

/** The settings a formatter reads. */
export interface FormatSettings {
  tabSize: number;
  insertSpaces: boolean;
}

/** How Prettier formats one language. */
export interface PrettierRow {
  parser: string;
  plugins: readonly PrettierPluginName[];
  /** A selection can be formatted on its own. */
  range: boolean;
}

export const prettierTable: Readonly<Record<string, PrettierRow>> = {
  JavaScript: { parser: 'babel', plugins: ['babel', 'estree'], range: true },
  JSX: { parser: 'babel', plugins: ['babel', 'estree'], range: true },
  TypeScript: { parser: 'typescript', plugins: ['typescript', 'estree'], range: true },
  TSX: { parser: 'typescript', plugins: ['typescript', 'estree'], range: true },
  CSS: { parser: 'css', plugins: ['postcss'], range: false },
  SCSS: { parser: 'scss', plugins: ['postcss'], range: false },
  LESS: { parser: 'less', plugins: ['postcss'], range: false },
  HTML: { parser: 'html', plugins: ['html'], range: false },
  Vue: { parser: 'vue', plugins: ['html', 'babel', 'estree', 'postcss'], range: true },
  'Angular Template': { parser: 'angular', plugins: ['html'], range: false },
  Markdown: { parser: 'markdown', plugins: ['markdown'], range: false },
  YAML: { parser: 'yaml', plugins: ['yaml'], range: false },
  XML: { parser: 'xml', plugins: ['xml'], range: false },
};

/** An installed program that formats a language: the text on its input, the result on its output. */
export interface ExternalFormatter {
  tool: string;
  args: readonly string[];
  /** How to get the program, shown when it is missing. */
  install: string;
  /** Messages of a program that runs but lacks the part that formats (counts as not installed). */
  missing?: RegExp;
}

/** A formatter that runs inside the page. */
export interface BuiltinFormatter {
  name: string;
  run: (text: string, settings: FormatSettings) => Promise<string>;
}

export interface FormatterRow {
  externalFormatter?: ExternalFormatter;
  builtinFormatter?: BuiltinFormatter;
}

/** The style text clang-format reads: "{BasedOnStyle: LLVM, IndentWidth: 4, ...}". */
export function clangFormatStyle(style: 'LLVM' | 'Microsoft', settings: FormatSettings, suffix = ''): string {
  const tab = settings.tabSize;
  const use = settings.insertSpaces ? 'Never' : 'Always';
  return `{BasedOnStyle: ${style}, IndentWidth: ${tab}, TabWidth: ${tab}, UseTab: ${use}, ColumnLimit: 100${suffix}}`;
}

const clang = (file: string, style: 'LLVM' | 'Microsoft', suffix = ''): BuiltinFormatter => ({
  name: 'built-in clang-format',
  run: (text, settings) => runClangFormat(text, file, clangFormatStyle(style, settings, suffix)),
});

const sqlFormatter = (language: string): BuiltinFormatter => ({
  name: 'built-in sql-formatter',
  run: (text, settings) => runSqlFormatter(text, language, settings),
});

const clangFormat: ExternalFormatter = {
  tool: 'clang-format',
  args: [],
  install: 'install LLVM / clang-format',
};

export const formatterTable: Readonly<Record<string, FormatterRow>> = {
  Rust: {
    externalFormatter: {
      tool: 'rustfmt',
      args: ['--edition', '2021', '--emit', 'stdout'],
      install: 'rustup component add rustfmt',
    },
  },
  Go: {
    externalFormatter: { tool: 'gofmt', args: [], install: 'install Go (gofmt ships with it)' },
    builtinFormatter: { name: 'built-in gofmt', run: (text) => runGofmt(text) },
  },
  Python: {
    externalFormatter: { tool: 'ruff', args: ['format', '-'], install: 'pip install ruff' },
    builtinFormatter: { name: 'built-in ruff', run: (text, settings) => runRuff(text, settings) },
  },
  C: { externalFormatter: clangFormat, builtinFormatter: clang('main.c', 'LLVM') },
  'C++': { externalFormatter: clangFormat, builtinFormatter: clang('main.cpp', 'LLVM') },
  'C#': {
    externalFormatter: {
      tool: 'dotnet',
      args: ['csharpier', '--'],
      install: 'dotnet tool install -g csharpier',
      missing: /csharpier' does not exist|could not execute|could not be loaded/i,
    },
    builtinFormatter: clang('main.cs', 'Microsoft', ', NamespaceIndentation: All'),
  },
  Java: {
    externalFormatter: { tool: 'google-java-format', args: ['-'], install: 'install google-java-format' },
    builtinFormatter: {
      name: 'built-in prettier-plugin-java',
      run: (text, settings) =>
        runPrettier(text, {
          parser: 'java',
          plugins: ['java'],
          tabWidth: settings.tabSize,
          useTabs: !settings.insertSpaces,
          printWidth: 100,
        }),
    },
  },
  Shell: {
    externalFormatter: { tool: 'shfmt', args: ['-'], install: 'install shfmt' },
    builtinFormatter: {
      name: 'built-in shfmt',
      run: (text, settings) => runShfmt(text, settings.insertSpaces ? settings.tabSize : 0),
    },
  },
  SQL: {
    externalFormatter: { tool: 'sqlfluff', args: ['fix', '-'], install: 'pip install sqlfluff' },
    builtinFormatter: sqlFormatter('sql'),
  },
  MySQL: { builtinFormatter: sqlFormatter('mysql') },
  'MariaDB SQL': { builtinFormatter: sqlFormatter('mariadb') },
  PostgreSQL: { builtinFormatter: sqlFormatter('postgresql') },
  'MS SQL': { builtinFormatter: sqlFormatter('transactsql') },
  SQLite: { builtinFormatter: sqlFormatter('sqlite') },
  PLSQL: { builtinFormatter: sqlFormatter('plsql') },
};

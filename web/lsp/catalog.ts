// The language servers the editor knows: one per language, with the files it serves, how it
// is started, the files that mark a project root, and how a missing one is installed. The
// first entry whose extensions hold a file's extension serves it.

export type ServerId = 'typescript' | 'python' | 'rust' | 'go' | 'c' | 'csharp' | 'css' | 'html';

export interface CatalogEntry {
  id: ServerId;
  name: string;
  /** The status bar's short name. */
  short: string;
  extensions: readonly string[];
  command: string;
  args: readonly string[];
  rootMarkers: readonly string[];
  install: string;
  /** What the install command needs, named in its failure notice; empty for nothing. */
  needs: string;
  initializationOptions?: Record<string, unknown>;
}

const GOPLS_MODULE = 'golang.org/x/tools/gopls';

export const LanguageServerCatalog: readonly CatalogEntry[] = [
  {
    id: 'typescript',
    name: 'TypeScript / JavaScript',
    short: 'TypeScript',
    extensions: ['ts', 'tsx', 'mts', 'cts', 'js', 'jsx', 'mjs', 'cjs'],
    command: 'tsc',
    args: ['--lsp', '--stdio'],
    rootMarkers: ['tsconfig.json', 'jsconfig.json', 'package.json', '.git'],
    install: 'npm install -g typescript-language-server typescript',
    needs: 'Node.js',
    initializationOptions: { preferences: { includeCompletionsForModuleExports: true, includeCompletionsWithInsertText: true } },
  },
  {
    id: 'python',
    name: 'Python (Pyright)',
    short: 'Pyright',
    extensions: ['py', 'pyi'],
    command: 'pyright-langserver',
    args: ['--stdio'],
    rootMarkers: ['pyproject.toml', 'setup.py', 'setup.cfg', 'requirements.txt', 'pyrightconfig.json', '.git'],
    install: 'npm install -g pyright',
    needs: 'Node.js',
  },
  {
    id: 'rust',
    name: 'Rust (rust-analyzer)',
    short: 'rust-analyzer',
    extensions: ['rs'],
    command: 'rust-analyzer',
    args: [],
    rootMarkers: ['Cargo.toml', '.git'],
    install: 'rustup component add rust-analyzer',
    needs: 'Rust (rustup)',
  },
  {
    id: 'go',
    name: 'Go (gopls)',
    short: 'gopls',
    extensions: ['go'],
    command: 'gopls',
    args: [],
    rootMarkers: ['go.work', 'go.mod', '.git'],
    install: `go install ${GOPLS_MODULE}@latest`,
    needs: 'Go',
  },
  {
    id: 'c',
    name: 'C / C++ (clangd)',
    short: 'clangd',
    extensions: ['c', 'h', 'cc', 'cpp', 'cxx', 'hpp', 'hh', 'hxx'],
    command: 'clangd',
    args: [],
    rootMarkers: ['compile_commands.json', 'compile_flags.txt', '.clangd', 'CMakeLists.txt', '.git'],
    install: 'sudo apt-get install -y clangd',
    needs: 'apt',
  },
  {
    id: 'csharp',
    name: 'C# (csharp-ls)',
    short: 'C#',
    extensions: ['cs'],
    command: 'csharp-ls',
    args: [],
    rootMarkers: ['*.sln', '*.csproj', '.git'],
    install: 'dotnet tool install --global csharp-ls',
    needs: '.NET SDK',
  },
  {
    id: 'css',
    name: 'CSS / SCSS / Less',
    short: 'CSS',
    extensions: ['css', 'scss', 'less'],
    command: 'vscode-css-language-server',
    args: ['--stdio'],
    rootMarkers: ['package.json', '.git'],
    install: 'npm install -g vscode-langservers-extracted',
    needs: 'Node.js',
    initializationOptions: { provideFormatter: true },
  },
  {
    id: 'html',
    name: 'HTML',
    short: 'HTML',
    extensions: ['html', 'htm'],
    command: 'vscode-html-language-server',
    args: ['--stdio'],
    rootMarkers: ['package.json', '.git'],
    install: 'npm install -g vscode-langservers-extracted',
    needs: 'Node.js',
    initializationOptions: { provideFormatter: true, embeddedLanguages: { css: true, javascript: true } },
  },
];

/** The install command of TypeScript when the project's TypeScript is known present or not. */
export function typescriptInstall(typescriptPresent: boolean | null): string {
  return typescriptPresent ? 'npm install -g typescript-language-server' : LanguageServerCatalog[0].install;
}

/** The text after the last "." of the file name, lower-cased; "" without a dot. */
export function extensionOf(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

const LANGUAGE_IDS: Record<string, string> = {
  ts: 'typescript', mts: 'typescript', cts: 'typescript', tsx: 'typescriptreact',
  js: 'javascript', mjs: 'javascript', cjs: 'javascript', jsx: 'javascriptreact',
  py: 'python', pyi: 'python', rs: 'rust', go: 'go', c: 'c', h: 'c',
  cc: 'cpp', cpp: 'cpp', cxx: 'cpp', hpp: 'cpp', hh: 'cpp', hxx: 'cpp',
  cs: 'csharp', css: 'css', scss: 'scss', less: 'less', html: 'html', htm: 'html',
};

/** The language id a server is told for a file. */
export function languageIdOf(path: string): string {
  return LANGUAGE_IDS[extensionOf(path)] ?? 'plaintext';
}

/** The entry that serves the file, leaving out the disabled ids; null for none. */
export function catalogEntryFor(path: string, disabled: readonly string[] = []): CatalogEntry | null {
  const ext = extensionOf(path);
  return LanguageServerCatalog.find((e) => !disabled.includes(e.id) && e.extensions.includes(ext)) ?? null;
}

export function catalogEntry(id: string): CatalogEntry | null {
  return LanguageServerCatalog.find((e) => e.id === id) ?? null;
}

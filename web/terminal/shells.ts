// The shell-specific rules of the terminals: which family a shell belongs to, how a
// path is quoted for it, the command lines that go to a folder or run a file, how a
// text is typed as lines, and how the shell to start is chosen.
//
// A path is typed into a live shell, so its quoting is what stands between a file
// name and a command: a name that holds quotes, `$(...)`, backticks or a line break
// must reach the shell as one word and run nothing. Where a family has no quoting
// that can hold a name, the name is refused (null) rather than typed.

import type { ShellInfo } from './api';

/** How a shell reads what is typed into it. */
export type ShellFamily = 'powershell' | 'cmd' | 'posix' | 'fish' | 'other';

/** A shell ready to start: its display name and its argument list (the program first). */
export interface ResolvedShell {
  name: string;
  argv: string[];
}

const POSIX = new Set(['bash', 'sh', 'zsh', 'wsl', 'dash', 'ksh']);

/** The base name of a program path: trailing slashes removed, last component, a Windows program extension removed. */
export function programName(program: string, lowerCase: boolean): string {
  const trimmed = program.replace(/[/\\]+$/, '');
  const last = trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
  const bare = last.replace(/\.(exe|cmd|bat)$/i, '');
  return lowerCase ? bare.toLowerCase() : bare;
}

/** The family of the shell that argv starts. */
export function shellFamily(argv: readonly string[]): ShellFamily {
  const name = programName(argv[0] ?? '', true);
  if (name === 'pwsh' || name === 'powershell') return 'powershell';
  if (name === 'cmd') return 'cmd';
  // fish reads backslashes inside single quotes, so it has its own quoting.
  if (name === 'fish') return 'fish';
  if (POSIX.has(name)) return 'posix';
  return 'other';
}

// Characters a terminal acts on as they are typed (Enter, Ctrl+C, Ctrl+U erasing the line, ...):
// no quoting keeps them in a word.
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
// PowerShell takes the typographic single quotes for quotes as well.
const POWERSHELL_QUOTES = /['\u2018\u2019\u201a\u201b]/g;

/**
 * The text as one word of the family's command line, or null when it cannot be
 * typed safely: control characters (line breaks among them) never; for Command
 * Prompt no double quote or percent sign; for shells of unknown kind no "!"
 * (history expansion inside quotes in the csh family).
 */
export function quoteForShell(family: ShellFamily, text: string): string | null {
  if (CONTROL.test(text)) return null;
  switch (family) {
    case 'powershell':
      return `'${text.replace(POWERSHELL_QUOTES, (q) => q + q)}'`;
    case 'cmd':
      return /["%]/.test(text) ? null : `"${text}"`;
    case 'fish':
      return `'${text.replace(/[\\']/g, (c) => `\\${c}`)}'`;
    case 'other':
      if (text.includes('!')) return null;
      return `'${text.replace(/'/g, "'\\''")}'`;
    default:
      return `'${text.replace(/'/g, "'\\''")}'`;
  }
}

/** The line that makes the shell go to a folder, or null when the folder cannot be typed. */
export function changeFolderLine(family: ShellFamily, folder: string): string | null {
  const q = quoteForShell(family, folder);
  if (q === null) return null;
  if (family === 'powershell') return `Set-Location -LiteralPath ${q}`;
  if (family === 'cmd') return `cd /d ${q}`;
  return `cd ${q}`;
}

/** Programs that run a file of a given extension. */
export const fileRunners: Readonly<Record<string, string>> = {
  py: 'python',
  js: 'node',
  mjs: 'node',
  cjs: 'node',
  rb: 'ruby',
  php: 'php',
  pl: 'perl',
  lua: 'lua',
  go: 'go run',
};

/** The text after the last "." of the path, lower-cased ('' when there is none). */
export function fileExtension(path: string): string {
  const at = path.lastIndexOf('.');
  return at < 0 ? '' : path.slice(at + 1).toLowerCase();
}

/** Why a file cannot be run in a shell: it is of a kind the shell has no line for, or its path cannot be typed. */
export type RunLine = { line: string } | { refused: 'unknown' | 'unsafe' };

/** The line that runs a file in the family's shell. */
export function runFileLine(family: ShellFamily, path: string): RunLine {
  const ext = fileExtension(path);
  let template: ((q: string) => string) | null = null;
  const runner = fileRunners[ext];
  if (runner) {
    template = (q) => `${runner} ${q}`;
  } else if (ext === 'ps1') {
    if (family === 'powershell') template = (q) => `& ${q}`;
    else if (family === 'cmd' || family === 'other') template = (q) => `powershell -ExecutionPolicy Bypass -File ${q}`;
    else template = (q) => `pwsh -File ${q}`;
  } else if (ext === 'bat' || ext === 'cmd') {
    if (family === 'powershell') template = (q) => `& ${q}`;
    else if (family === 'cmd' || family === 'other') template = (q) => q;
  } else if (ext === 'exe') {
    template = family === 'powershell' ? (q) => `& ${q}` : (q) => q;
  } else if (ext === 'sh' && (family === 'posix' || family === 'fish')) {
    template = (q) => `bash ${q}`;
  }
  if (!template) return { refused: 'unknown' };
  const q = quoteForShell(family, path);
  return q === null ? { refused: 'unsafe' } : { line: template(q) };
}

/**
 * A text as typed lines: line breaks of any kind become carriage returns (Enter),
 * trailing ones dropped, and one carriage return ends the whole; '' stays ''.
 */
export function toInputLines(text: string): string {
  const lines = text.replace(/\r\n?/g, '\n').replace(/\n+$/, '');
  return lines === '' ? '' : `${lines.replace(/\n/g, '\r')}\r`;
}

/** Splits a command line at white space outside double quotes; quotes toggle and are dropped; "" is an empty argument. */
export function splitCommandLine(text: string): string[] {
  const out: string[] = [];
  let current = '';
  let inWord = false;
  let quoted = false;
  for (const c of text) {
    if (c === '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && /\s/.test(c)) {
      if (inWord) out.push(current);
      current = '';
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) out.push(current);
  return out;
}

export const CUSTOM_SHELL_MISSING = "Type the shell's command line in Settings › Terminal first.";
export const NO_SHELL_FOUND = 'No shell was found on this computer. Set one in Settings › Terminal.';

/** The shell for a choice ("" automatic, a shell's id, or "custom"), or the error text to show. */
export function resolveShell(
  choice: string,
  shells: readonly ShellInfo[],
  customLine: string,
): ResolvedShell | { error: string } {
  if (choice === 'custom') {
    const argv = splitCommandLine(customLine);
    if (argv.length === 0) return { error: CUSTOM_SHELL_MISSING };
    return { name: programName(argv[0], false), argv };
  }
  const shell = shells.find((s) => s.id === choice) ?? shells[0];
  if (!shell) return { error: NO_SHELL_FOUND };
  return { name: shell.name, argv: [shell.program, ...shell.args] };
}

/** A choice of the Settings page's shell menu. */
export interface ShellMenuOption {
  value: string;
  label: string;
}

/** The Settings page's shell choices: automatic (naming the first shell), each shell, then custom. */
export function shellMenuOptions(shells: readonly ShellInfo[]): ShellMenuOption[] {
  return [
    { value: '', label: shells[0] ? `Automatic (${shells[0].name})` : 'Automatic' },
    ...shells.map((s) => ({ value: s.id, label: s.name })),
    { value: 'custom', label: 'Custom…' },
  ];
}

// The rows whose control is more than a switch, a choice or a number: the font
// picker, the folder pickers, the shell choice, the find history limit, the
// language servers, the trusted folders, the shortcuts summary and the app actions.

import { useEffect, useState } from 'react';
import { filterShortcutList, listCommands, runCommand } from '../app/commands';
import { highlightMatches } from '../app/ui/highlight';
import { SelectControl } from '../app/ui/SelectControl';
import { askDialog } from '../core/dialogs';
import { call } from '../core/call';
import { homeFolder, openDialog, revealItemInDir } from '../core/shell';
import { rootFolders } from '../files';
import { appStore } from '../core/store';
import { searchHistory } from '../editor';
import { LanguageServerCatalog, restartLanguageServers, typescriptInstall, type CatalogEntry } from '../lsp';
import { appData, type Settings } from '../settings';
import { defaultFolder } from '../scripts';
import { installedShells, openCommandTab, resolveShell, shellMenuOptions } from '../terminal';
import { untrustFolder } from '../workspace';
import { applySettings, resetAllSettings } from './apply';
import { Choice, NumberField, TextField } from './controls';
import { canvasMeasure, DEFAULT_FONT, familyMissing, familyValue, firstFamily, FONT_FAMILIES } from './font';
import { folderValue, plural, type Row } from './rows';
import { openShortcutsTab } from './shortcutsTab';

const toast = (text: string, kind: 'info' | 'error' = 'info', ms?: number) => appStore.getState().toast(text, kind, ms);

/** The font families of the picker that this system has. */
function useInstalledFamilies(): string[] {
  const [families, setFamilies] = useState<string[]>([]);
  useEffect(() => setFamilies(FONT_FAMILIES.filter((f) => !familyMissing(familyValue(f), canvasMeasure))), []);
  return families;
}

export function FontPicker({ s }: { s: Settings }) {
  const families = useInstalledFamilies();
  const values = [DEFAULT_FONT, ...families.map(familyValue)];
  const custom = !values.includes(s.fontFamily);
  const [customOpen, setCustomOpen] = useState(custom);
  const options = [
    { value: DEFAULT_FONT, label: 'Default (Cascadia Code)' },
    ...families.map((f) => ({ value: familyValue(f), label: f })),
    { value: '__custom', label: 'Custom…', hint: 'type a CSS font list' },
  ];
  return (
    <div className="pref-stack">
      <SelectControl
        className="pref-select"
        size="sm"
        title="Font family"
        value={custom || customOpen ? '__custom' : s.fontFamily}
        options={options}
        onChange={(value) => {
          if (value === '__custom') setCustomOpen(true);
          else {
            setCustomOpen(false);
            applySettings({ fontFamily: value });
          }
        }}
      />
      {(custom || customOpen) && (
        <TextField
          value={s.fontFamily}
          label="Custom font list"
          placeholder={'e.g. "JetBrains Mono", Consolas, monospace'}
          onCommit={(text) => {
            if (text.trim() !== '') applySettings({ fontFamily: text.trim() });
          }}
        />
      )}
    </div>
  );
}

/** The not-found hint of the font row, when the first family is missing. */
export function fontHint(list: string): string | null {
  return familyMissing(list, canvasMeasure) ? `Font "${firstFamily(list)}" not found; falling back to the next family` : null;
}

function useDefaultFolder(kind: 'Scripts' | 'Macros'): string {
  const [folder, setFolder] = useState('');
  useEffect(() => {
    defaultFolder(kind).then(setFolder, () => setFolder(''));
  }, [kind]);
  return folder;
}

export function FolderPicker({ row, s }: { row: Row; s: Settings }) {
  const key = row.key as 'scriptsDir' | 'macrosDir';
  const name = row.control.kind === 'folder' ? row.control.folder : 'scripts';
  const fallback = useDefaultFolder(name === 'scripts' ? 'Scripts' : 'Macros');
  const inUse = s[key] === '' ? fallback : s[key];
  const [typing, setTyping] = useState(false);
  const cut = inUse.lastIndexOf('/');
  const set = (typed: string) => applySettings({ [key]: folderValue(typed, fallback) } as Partial<Settings>);
  return (
    <div className="pref-folder">
      {typing ? (
        <TextField
          value={s[key]}
          label={row.label}
          placeholder="Default (app data folder)"
          onCommit={(text) => {
            set(text);
            setTyping(false);
          }}
        />
      ) : (
        <button type="button" className="pref-folder-path" title={`${inUse}\nClick to type a folder`} onClick={() => setTyping(true)}>
          <span className="pref-folder-parent">{inUse.slice(0, cut + 1)}</span>
          <span className="pref-folder-last">{inUse.slice(cut + 1)}</span>
        </button>
      )}
      <button
        type="button"
        className="btn"
        onClick={async () => {
          const picked = await openDialog({ directory: true, title: row.label, defaultPath: inUse });
          if (typeof picked === 'string') set(picked);
        }}
      >
        Browse…
      </button>
    </div>
  );
}

export function useShells(): Awaited<ReturnType<typeof installedShells>> | null {
  const [shells, setShells] = useState<Awaited<ReturnType<typeof installedShells>> | null>(null);
  useEffect(() => {
    installedShells().then(setShells, () => setShells([]));
  }, []);
  return shells;
}

export function ShellChoice({ s }: { s: Settings }) {
  const shells = useShells() ?? [];
  const options = shellMenuOptions(shells);
  const known = options.some((o) => o.value === s.terminalShell);
  if (!known) options.splice(options.length - 1, 0, { value: s.terminalShell, label: `${s.terminalShell} (not found)` });
  return (
    <SelectControl
      className="pref-select"
      size="sm"
      title="Shell"
      value={s.terminalShell}
      options={options}
      onChange={(value) => applySettings({ terminalShell: value })}
    />
  );
}

/** The shell row's hint and explanation. */
export function useShellHint(s: Settings): { hint: string; explanation: string } {
  const shells = useShells();
  if (shells === null) return { hint: '', explanation: '' };
  const first = shells[0]?.name ?? '';
  if (s.terminalShell !== '' && s.terminalShell !== 'custom' && !shells.some((x) => x.id === s.terminalShell)) {
    return { hint: `That shell is no longer installed; new terminals use ${first}`, explanation: '' };
  }
  if (s.terminalShell === 'custom') return { hint: 'New terminal tabs run the command line below', explanation: '' };
  const resolved = resolveShell(s.terminalShell, shells, s.terminalCustom);
  if ('error' in resolved) return { hint: resolved.error, explanation: '' };
  const program = resolved.argv[0] ?? '';
  return {
    hint: `New terminal tabs (Ctrl+\`) run ${program.slice(program.lastIndexOf('/') + 1)}`,
    explanation: program,
  };
}

export function HistoryLimit({ s }: { s: Settings }) {
  const limited = s.searchHistoryLimit > 0;
  return (
    <div className="pref-stack row">
      <Choice
        label="Find & replace history"
        value={limited ? 'limit' : 'unlimited'}
        options={[
          { value: 'unlimited', label: 'Unlimited' },
          { value: 'limit', label: 'Limit' },
        ]}
        onChange={(v) => applySettings({ searchHistoryLimit: v === 'limit' ? (limited ? s.searchHistoryLimit : 500) : 0 })}
      />
      {limited && (
        <NumberField
          label="History limit"
          value={s.searchHistoryLimit}
          min={1}
          max={1_000_000}
          onChange={(v) => applySettings({ searchHistoryLimit: v })}
        />
      )}
    </div>
  );
}

type Lookup = 'looking' | 'ok' | 'missing';

/** The catalog's servers that show: matching the filter, and with Modified on only when switched off or given a command. */
export function shownServers(s: Settings, filter: string, modifiedOnly: boolean): CatalogEntry[] {
  if (!s.lspEnabled) return [];
  const wanted = filter.trim().toLowerCase();
  return LanguageServerCatalog.filter((entry) => {
    const own = s.lspCommands[entry.id];
    const changed = s.lspDisabled.includes(entry.id) || (own !== undefined && own !== '');
    if (modifiedOnly && !changed) return false;
    if (wanted === '') return true;
    const text = `${entry.name} ${entry.command} ${entry.extensions.join(' ')} language server lsp`.toLowerCase();
    return text.includes(wanted);
  });
}

/** The language-server rows: one per catalog entry, with its switch and own command. */
export function ServerRows({ s, filter, modifiedOnly }: { s: Settings; filter: string; modifiedOnly: boolean }) {
  const [found, setFound] = useState<Record<string, { state: Lookup; path: string }>>({});
  const [open, setOpen] = useState<string | null>(null);
  // Looked up again when the window gets the focus, and after an install ends.
  const [round, setRound] = useState(0);
  useEffect(() => {
    const again = () => setRound((r) => r + 1);
    window.addEventListener('focus', again);
    return () => window.removeEventListener('focus', again);
  }, []);
  const rows = shownServers(s, filter, modifiedOnly);
  useEffect(() => {
    let live = true;
    void (async () => {
      for (const entry of LanguageServerCatalog) {
        const own = (s.lspCommands[entry.id] ?? '').trim();
        const program = own !== '' ? own.split(/\s+/)[0] : entry.command;
        setFound((f) => ({ ...f, [entry.id]: { state: 'looking', path: '' } }));
        let path: string | null = null;
        try {
          path = await lookUp(entry.id, program, own !== '');
        } catch {
          path = null;
        }
        if (!live) return;
        setFound((f) => ({ ...f, [entry.id]: { state: path ? 'ok' : 'missing', path: path ?? '' } }));
      }
    })();
    return () => {
      live = false;
    };
  }, [s.lspCommands, round]);
  if (!s.lspEnabled) return null;
  return (
    <>
      {rows.map((entry) => {
        const off = s.lspDisabled.includes(entry.id);
        const look = found[entry.id] ?? { state: 'looking' as Lookup, path: '' };
        const dot = off ? 'off' : look.state;
        const status =
          look.state === 'looking' ? 'Looking…' : look.state === 'ok' ? 'Installed' : `Not installed${entry.needs ? ` · needs ${entry.needs}` : ''}`;
        return (
          <div key={entry.id} className="pref-row pref-server" data-row={`lsp-${entry.id}`}>
            <div className="pref-server-head">
              <button type="button" className="pref-server-name" title={look.path} onClick={() => setOpen(open === entry.id ? null : entry.id)}>
                <span className={`pref-dot ${dot}`} />
                <span>{highlightMatches(entry.name, filter)}</span>
                <span className="pref-hint">{status}</span>
              </button>
              {look.state === 'missing' && (
                <button type="button" className="btn" title={entry.install} onClick={() => void installServer(entry, () => setRound((r) => r + 1))}>
                  Install…
                </button>
              )}
              <button
                type="button"
                role="switch"
                aria-checked={!off}
                aria-label={`${entry.name} language server`}
                className={`pref-switch${off ? '' : ' on'}`}
                onClick={() =>
                  applySettings({ lspDisabled: off ? s.lspDisabled.filter((x) => x !== entry.id) : [...s.lspDisabled, entry.id] })
                }
              >
                <span className="pref-switch-knob" />
              </button>
            </div>
            {open === entry.id && (
              <div className="pref-server-body">
                <span className="pref-hint">{look.state === 'looking' ? 'Looking…' : look.path || 'Not found on PATH'}</span>
                <TextField
                  value={s.lspCommands[entry.id] ?? ''}
                  label={`${entry.name} command`}
                  placeholder={[entry.command, ...entry.args].join(' ')}
                  title="Leave empty for the default command. Use a full path to pick a particular installation"
                  onCommit={(text) => {
                    const next = { ...s.lspCommands };
                    if (text.trim() === '') delete next[entry.id];
                    else next[entry.id] = text.trim();
                    applySettings({ lspCommands: next });
                  }}
                />
              </div>
            )}
          </div>
        );
      })}
    </>
  );
}

/**
 * Where a server's program is. Looks only, never starts anything: a project's own
 * TypeScript is found here but runs only after the folder's trust check.
 */
async function lookUp(id: string, program: string, own: boolean): Promise<string | null> {
  if (id === 'typescript' && !own) {
    const root = rootFolders(appStore.getState())[0] ?? '';
    const found = await call<{ command: string } | null>('lsp_typescript', { root });
    return found ? found.command : null;
  }
  return call<string | null>('lsp_which', { command: program });
}

/**
 * Runs an install line in a command tab in the home folder: a project's own
 * configuration files (.npmrc, toolchain files) must not steer what it installs.
 */
async function installServer(entry: CatalogEntry, done: () => void): Promise<void> {
  let line = entry.install;
  if (entry.id === 'typescript') {
    // With the project's own TypeScript only the language server is missing.
    const root = rootFolders(appStore.getState())[0] ?? '';
    const present = root === '' ? null : await call<boolean>('lsp_typescript_found', { root }).catch(() => null);
    line = typescriptInstall(present);
  }
  const name = entry.name;
  const home = await homeFolder();
  openCommandTab(`Install ${name}`, line, home, done);
}

export function RestartServers() {
  const [busy, setBusy] = useState(false);
  return (
    <button
      type="button"
      className="btn"
      disabled={busy}
      onClick={async () => {
        setBusy(true);
        try {
          await restartLanguageServers();
        } finally {
          setBusy(false);
        }
      }}
    >
      Restart
    </button>
  );
}

export function TrustedFolders({ s, filter }: { s: Settings; filter: string }) {
  const folders = appStore((st) => st.trustedFolders);
  if (folders.length === 0 && !s.trustAllFolders) {
    return (
      <div className="pref-row" data-row="noTrusted">
        <div className="pref-label-block">
          <span className="pref-label">{highlightMatches('No trusted folders yet', filter)}</span>
          <span className="pref-hint">Git and language servers run only in folders you trust. Ombrix asks when you open a folder</span>
        </div>
        <button type="button" className="btn" onClick={() => void runCommand('file.trustFolder')}>
          Trust Folder…
        </button>
      </div>
    );
  }
  return (
    <>
      {folders.map((path) => (
        <div key={path} className="pref-row" data-row="trusted">
          <div className="pref-label-block">
            <span className="pref-label pref-path">{path}</span>
            <span className="pref-hint">
              {s.trustAllFolders
                ? 'Trusted by itself too: it stays trusted when the switch above is turned off'
                : 'Trusted, with everything in it: git and language servers run here'}
            </span>
          </div>
          <button
            type="button"
            className="btn"
            title={`Stop trusting ${path}. Source Control and code intelligence turn off for it; nothing in the folder changes.`}
            onClick={() => void untrustFolder(path)}
          >
            Remove
          </button>
        </div>
      ))}
    </>
  );
}

export async function clearHistory(): Promise<void> {
  const yes = await askDialog(
    'Clear find & replace history?',
    'Every remembered find and replace entry is removed, in the find bar and in Find in Files.',
    'Clear',
  );
  if (!yes) return;
  searchHistory.clear();
  toast('Find & replace history cleared');
}

export const REVEAL_FAILED_MS = 6_000;

export async function openSettingsFolder(): Promise<void> {
  let folder = '';
  try {
    folder = await appData.path();
    await revealItemInDir(folder);
  } catch {
    toast(folder, 'info', REVEAL_FAILED_MS);
  }
}

export async function resetAll(): Promise<void> {
  const yes = await askDialog(
    'Reset all settings?',
    'Every setting goes back to its default value. Scripts and macros folders revert to the app data folder.',
    'Reset all',
  );
  if (!yes) return;
  resetAllSettings();
  toast('Settings reset to defaults');
}

/** The shortcuts summary: counts of changed and matching commands. */
export function shortcutCounts(filter: string): { changed: number; matching: number } {
  const all = listCommands();
  const changed = all.filter((c) => c.keys !== c.defaultKeys).length;
  const matching = filter.trim() === '' ? 0 : filterShortcutList(all, filter, false).length;
  return { changed, matching };
}

export function ShortcutsSummary({ filter, ownMatch }: { filter: string; ownMatch: boolean }) {
  appStore((st) => st.settings.keybindings);
  const { changed, matching } = shortcutCounts(filter);
  const line =
    !ownMatch && matching > 0
      ? `${plural(matching, 'command')} match “${filter.trim()}”`.replace(/^(\d+) commands? match/, (_, n) => `${n} command${n === '1' ? '' : 's'} match`)
      : changed === 0
        ? 'No shortcuts changed'
        : `${plural(changed, 'shortcut')} changed`;
  const restore = async () => {
    const yes = await askDialog(
      'Restore all keyboard shortcuts?',
      `${plural(changed, 'changed shortcut')} go back to the built-in keys.`,
      'Restore',
    );
    if (yes) applySettings({ keybindings: {} });
  };
  return (
    <div className="pref-stack row">
      <span className="pref-hint" data-summary>
        {line}
      </span>
      {changed > 0 && (
        <button type="button" className="btn" onClick={() => void restore()}>
          Restore all
        </button>
      )}
      {!ownMatch && matching > 0 ? (
        <button type="button" className="btn" onClick={() => openShortcutsTab(filter.trim())}>
          Show matches
        </button>
      ) : (
        <button type="button" className="btn" onClick={() => openShortcutsTab()}>
          Edit shortcuts…
        </button>
      )}
    </div>
  );
}

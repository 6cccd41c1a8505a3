// The folder of scripts or macros: the setting's folder when it is usable (made when
// missing), else the default one in the application data folder. A setting that names an
// unusable folder is reset, with a warning; requests for the same value share one look-up.

import { joinPath } from '../core/paths';
import { appStore } from '../core/store';
import { fs } from '../files';
import { appData, persistSettings } from '../settings';

export type FolderKind = 'Scripts' | 'Macros';

const SETTING = { Scripts: 'scriptsDir', Macros: 'macrosDir' } as const;
const DEFAULT_NAME = { Scripts: 'scripts', Macros: 'macros' } as const;

const pending = new Map<string, Promise<string>>();

/** The setting's value as used: control characters removed, trimmed. */
export function folderSettingValue(kind: FolderKind): string {
  // eslint-disable-next-line no-control-regex
  return String(appStore.getState().settings[SETTING[kind]] ?? '').replace(/[\u0000-\u001f\u007f]/g, '').trim();
}

async function usableFolder(path: string): Promise<void> {
  const stat = await fs.stat(path).catch(() => null);
  if (stat) {
    if (!stat.isDir) throw new Error('it is not a folder');
    return;
  }
  await fs.createDir(path);
}

/** The default folder of the kind, below the application data folder. */
export async function defaultFolder(kind: FolderKind): Promise<string> {
  const base = await appData.path();
  return joinPath(base, DEFAULT_NAME[kind]);
}

async function lookUp(kind: FolderKind, value: string): Promise<string> {
  if (value !== '') {
    try {
      await usableFolder(value);
      return value;
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      const s = appStore.getState();
      s.updateSettings({ [SETTING[kind]]: '' });
      persistSettings();
      s.toast(`${kind} folder "${value}" is not usable (${text}). The setting was reset to the default folder.`, 'warning', 6000);
    }
  }
  const folder = await defaultFolder(kind);
  await usableFolder(folder);
  return folder;
}

/** The folder to use now. */
export function resolveFolder(kind: FolderKind): Promise<string> {
  const value = folderSettingValue(kind);
  const key = `${kind}\n${value}`;
  const running = pending.get(key);
  if (running) return running;
  const lookup = lookUp(kind, value).finally(() => pending.delete(key));
  pending.set(key, lookup);
  return lookup;
}

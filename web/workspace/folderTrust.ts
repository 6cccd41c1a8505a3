// The trusted folders ("trust.json"): git and the language servers run only in
// folders the user trusts. Paths are made canonical by the back end before they
// are trusted, so a link or a ".." cannot stand in for another folder.

import { askWithCheck } from '../core/dialogs';
import { baseName } from '../core/paths';
import { appStore } from '../core/store';
import { appData } from '../settings';
import { fs, keepBackup } from '../files';
import { addTrustedFolder, coveredBy, parseTrustFile, removeTrustedFolder, trustFileText, trustKey } from './trust';

export const TRUST_FILE = 'trust.json';

/** Whether git and the language servers may run in `path` (a canonical path). */
export function isTrusted(path: string): boolean {
  const { settings, trustedFolders } = appStore.getState();
  if (settings.trustAllFolders && path !== '') return true;
  return coveredBy(path, trustedFolders);
}

/** The canonical form of a folder, as the back end resolves it. */
async function canonical(folder: string): Promise<string> {
  return fs.normalize(folder).catch(() => folder);
}

export async function saveTrust(list: string[]): Promise<void> {
  appStore.setState({ trustedFolders: list });
  await appData.write(TRUST_FILE, trustFileText(list)).catch(() => undefined);
}

export async function trustFolder(folder: string): Promise<void> {
  const path = await canonical(folder);
  const folders = appStore.getState().trustedFolders;
  if (trustKey(path) === '' || coveredBy(path, folders)) return;
  await saveTrust(addTrustedFolder(folders, path));
}

export async function untrustFolder(folder: string): Promise<void> {
  const path = await canonical(folder);
  let list = removeTrustedFolder(appStore.getState().trustedFolders, path);
  if (path !== folder) list = removeTrustedFolder(list, folder);
  await saveTrust(list);
}

export async function askTrust(folder: string, notNow = 'Not Now'): Promise<boolean> {
  if (isTrusted(folder)) return true;
  const name = baseName(folder) || folder;
  const { value, checked } = await askWithCheck<boolean, boolean>(
    `Trust the files in ${name}?`,
    `${folder}\n\nIn a trusted folder Ombrix runs git and language servers for you. Both can run programs that the folder's own files name (a repository's git configuration, a project's own tools), so trust only folders whose contents you know.\n\nWithout trust the folder still opens: editing, search, compare and the terminal work as usual, and Source Control and code intelligence stay off for it. You can trust it later with File \u203A Trust Folder.`,
    "Trust every folder I open from now on, and don't ask again",
    [
      { label: 'Trust Folder', value: true, kind: 'primary' },
      { label: notNow, value: false, default: true, cancel: true },
    ],
    false,
  );
  if (value) {
    await trustFolder(folder);
    if (checked) appStore.getState().updateSettings({ trustAllFolders: true });
  }
  return value;
}

/** `list` with the folders trusted while the file was being read (the state starts empty). */
function withTrustedMeanwhile(list: string[]): string[] {
  let out = list;
  for (const folder of appStore.getState().trustedFolders) out = addTrustedFolder(out, folder);
  return out;
}

/**
 * Reads "trust.json" at start. A missing file (the first start that has trusted
 * folders) trusts the session's folders; a file that cannot be read or parsed
 * trusts nothing and is kept as "trust.json.bak" before it is written again. A folder
 * the user trusted while the file was being read stays trusted.
 */
export async function loadTrust(sessionFolders: readonly string[]): Promise<void> {
  let text: string | null = null;
  let unreadable = false;
  try {
    text = await appData.read(TRUST_FILE);
  } catch {
    unreadable = true;
  }
  const parsed = unreadable ? null : parseTrustFile(text);
  if (parsed !== null) {
    const list = withTrustedMeanwhile(parsed);
    appStore.setState({ trustedFolders: list });
    if (list.length !== parsed.length) await saveTrust(list);
    return;
  }
  if (!unreadable && text === null) {
    let list: string[] = [];
    for (const folder of sessionFolders) list = addTrustedFolder(list, folder);
    await saveTrust(withTrustedMeanwhile(list));
    return;
  }
  const meanwhile = withTrustedMeanwhile([]);
  appStore.setState({ trustedFolders: meanwhile });
  if (text === '') return;
  if (await keepBackup(TRUST_FILE, text)) await saveTrust(meanwhile);
}

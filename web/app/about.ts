// The About box, and opening the product's web pages in the default browser.
//
// The box names the real shell, web engine and system as the shell reports them
// (`app.info`); the page's user-agent text would only say what the engine pretends.

import { ask } from '../core/dialogs';
import { getAppInfo, getVersion, openUrl, revealItemInDir, writeText, type AppInfo } from '../core/shell';
import { appStore } from '../core/store';
import { fs } from '../files';
import { errorText } from './startup';

export const WEBSITE_URL = 'https://ombrix.app/';
export const ISSUES_URL = 'https://ombrix.app/issues';

function showError(error: unknown): void {
  appStore.getState().toast(errorText(error), 'error');
}

/** Opens a web address in the default browser; a failure shows its text. */
export async function openWeb(url: string): Promise<void> {
  try {
    await openUrl(url);
  } catch (error) {
    showError(error);
  }
}

/** The information line: shell, web engine and system, "?" for what the shell could not tell. */
export function infoLine(info: AppInfo | null): string {
  return [info?.shell, info?.engine, info?.system].map((part) => part || '?').join(' · ');
}

type AboutChoice = 'site' | 'copy' | 'logs' | 'close';

export async function showAbout(): Promise<void> {
  const [version, info] = await Promise.all([
    getVersion().catch(() => '?'),
    getAppInfo().catch(() => null),
  ]);
  const line = infoLine(info);
  const choice = await ask<AboutChoice, AboutChoice>(
    `Ombrix ${version}`,
    `A fast editor for text, JSON and very large files.\n\n${line}`,
    [
      { label: 'Website', value: 'site' },
      { label: 'Copy Version Info', value: 'copy' },
      { label: 'Open Log Folder', value: 'logs' },
      { label: 'Close', value: 'close', kind: 'primary', default: true, cancel: true },
    ],
    'close',
  );
  if (choice === 'site') return openWeb(WEBSITE_URL);
  if (choice === 'copy') {
    try {
      await writeText(`Ombrix ${version}\n${line}`);
      appStore.getState().toast('Version info copied', 'success', 1500);
    } catch (error) {
      showError(error);
    }
    return;
  }
  if (choice === 'logs') {
    try {
      const folder = info?.logDir ?? (await getAppInfo()).logDir;
      if (!folder) throw new Error('the log folder is not known');
      // The folder exists only once something was logged; creating it first lets the
      // file manager show it, and a failure is left to the reveal to report.
      await fs.createDir(folder).catch(() => undefined);
      await revealItemInDir(folder);
    } catch (error) {
      showError(error);
    }
  }
}

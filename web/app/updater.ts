// The update check: asks the shell's updater for a newer release, offers it, and
// installs it only once no unsaved work can be lost. Loaded on first use.
//
// The download can take minutes and shows no progress, and the user may go on typing
// meanwhile; so the unsaved-work check and the session write run again after the
// download, right before anything is stopped or installed.

import { alertDialog, ask } from '../core/dialogs';
import { checkForUpdate, type Update } from '../core/shell';
import { appStore } from '../core/store';
import '../documents';
import '../settings';
import { service } from './services';
import { errorText } from './startup';

let running = false;

/** The documents whose unsaved work a restart would lose (the close guard's test). */
function unsavedDocuments() {
  const s = appStore.getState();
  const needs = service('needsSavePromptOnExit');
  const length = service('textLength');
  return s.docs.filter((doc) => {
    const chars = doc.kind === 'text' ? (length?.(doc.id) ?? 0) : 0;
    return needs ? needs(doc, chars, s.settings.restoreSession) : doc.dirty;
  });
}

/** Makes sure nothing is lost: answers false after telling the user why not. */
async function readyToInstall(): Promise<boolean> {
  const unsaved = unsavedDocuments();
  if (unsaved.length > 0) {
    const what = unsaved.length === 1 ? unsaved[0].name : `${unsaved.length} files`;
    await alertDialog('Save first', `Save your changes (${what}), then run Help › Check for Updates again.`);
    return false;
  }
  const flush = service('flushSession');
  if (flush && !(await flush())) {
    await alertDialog('Update', "Couldn't save the session, so the update was not started. Try again.");
    return false;
  }
  return true;
}

async function install(update: Update): Promise<void> {
  if (!(await readyToInstall())) return;
  appStore.getState().toast(`Downloading Ombrix ${update.version}…`, 'info', 8000);
  try {
    await update.download();
    if (!(await readyToInstall())) return;
    await Promise.all([service('killAllTerminals')?.(), service('stopAllLanguageServers')?.()]);
    await update.install();
  } catch (error) {
    await alertDialog('Update failed', `The update could not be installed.\n\n${errorText(error)}`);
  }
}

/**
 * Looks for an update. Silent: a failed check or no update shows nothing. `wait`
 * settles before the user is asked anything (its failure is ignored). A call while
 * another check, its question or its installation is under way does nothing.
 */
export async function checkForUpdates(silent: boolean, wait?: Promise<unknown>): Promise<void> {
  if (running) return;
  running = true;
  try {
    let update: Update | null;
    try {
      update = await checkForUpdate();
    } catch (error) {
      if (!silent) await alertDialog('Check for Updates', `Couldn't check for updates.\n\n${errorText(error)}`);
      return;
    }
    if (!update) {
      if (!silent) await alertDialog('Check for Updates', 'Ombrix is up to date.');
      return;
    }
    if (wait) await wait.catch(() => undefined);
    const notes = (update.body ?? '').trim();
    const message =
      `Ombrix ${update.version} is available (you have ${update.currentVersion}).` + (notes ? `\n\n${notes}` : '');
    const choice = await ask(
      'Update available',
      message,
      [
        { label: 'Later', value: 'later', cancel: true },
        { label: 'Install and Restart', value: 'install', kind: 'primary', default: true },
      ],
      'later',
    );
    if (choice === 'install') await install(update);
  } finally {
    running = false;
  }
}

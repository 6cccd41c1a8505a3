// The macros folder: loading the list, saving a macro to "{name}.macro.json", deleting it
// to the Trash, and moving the older single-file store ("macros.json") in.
//
// Saving writes the new file first and only then removes the file of the macro's old name,
// and only when that is truly another file (device and inode), so a failed write or a
// rename that changes only the letter case never loses the macro.

import { ask } from '../core/dialogs';
import { joinPath, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { fs } from '../files';
import { appData, persistSettings } from '../settings';
import { countOf, resolveFolder, sanitizeFileName } from '../scripts';
import type { Macro } from './state';
import { MACRO_SUFFIX, macroFileText, parseMacroFile, shownPath } from './steps';

export const LEGACY_MACROS = 'macros.json';

const s = () => appStore.getState();
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The setting's value at the last load, so a cancelled switch can go back to it.
let loadedSetting: string | null = null;

/** The folder setting's value the list was last loaded with, or null before the first load. */
export function loadedMacrosSetting(): string | null {
  return loadedSetting;
}

/** The file a macro of this name is saved to. */
export function macroTarget(folder: string, name: string): string {
  return joinPath(folder, `${sanitizeFileName(name)}${MACRO_SUFFIX}`);
}

async function migrateLegacyMacros(folder: string): Promise<void> {
  try {
    const text = await appData.read(LEGACY_MACROS);
    if (text === null) return;
    const list: unknown = JSON.parse(text);
    if (!Array.isArray(list)) return;
    for (const entry of list) {
      if (!entry || typeof entry !== 'object') continue;
      const { name, steps, createdAt } = entry as { name?: unknown; steps?: unknown; createdAt?: unknown };
      if (!Array.isArray(steps)) continue;
      const target = macroTarget(folder, String(name ?? ''));
      if (await fs.exists(target)) continue;
      await fs.writeText(target, macroFileText({ steps, createdAt: typeof createdAt === 'number' ? createdAt : Date.now() }));
    }
    await appData.write(LEGACY_MACROS, '');
  } catch {
    // Left for the next start.
  }
}

/** Loads the list from the folder; "switch" after the folder setting changed. Answers how many were loaded, or null. */
export async function loadMacros(mode: 'reload' | 'switch' = 'reload'): Promise<number | null> {
  const unsaved = s().macros.filter((m) => m.unsaved).length;
  if (unsaved > 0) {
    const switching = mode === 'switch' && loadedSetting !== null;
    const go = await ask<boolean, boolean>(
      switching ? 'Switch macros folder?' : 'Reload macros from folder?',
      `${countOf(unsaved, 'unsaved macro')} will be discarded.`,
      [
        { label: switching ? 'Switch and discard' : 'Reload and discard', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, value: false },
      ],
      false,
    );
    if (!go) {
      if (switching) {
        s().updateSettings({ macrosDir: loadedSetting ?? '' });
        persistSettings();
        s().toast('Macros folder change cancelled.', 'info', 2500);
      }
      return null;
    }
  }
  let folder: string;
  try {
    folder = await resolveFolder('Macros');
    loadedSetting = s().settings.macrosDir;
    await migrateLegacyMacros(folder);
    const entries = await fs.listDir(folder, true);
    const files = entries.filter((e) => !e.isDir && e.name.toLowerCase().endsWith(MACRO_SUFFIX));
    const read = await Promise.all(
      files.map(async (e) => {
        try {
          const text = (await fs.readText(e.path)).content;
          return parseMacroFile(text, e.path, e.name.slice(0, -MACRO_SUFFIX.length), e.modifiedMs);
        } catch {
          return null;
        }
      }),
    );
    const macros = read.filter((m): m is Macro => m !== null).sort((a, b) => a.name.localeCompare(b.name));
    const active = s().activeMacroId;
    s().set({ macros, macrosFolder: folder, activeMacroId: macros.some((m) => m.id === active) ? active : null });
    return macros.length;
  } catch (error) {
    s().set({ macros: [], activeMacroId: null });
    s().toast(`Could not read the macros folder: ${errorText(error)}`, 'error');
    return null;
  }
}

/** Saves a macro to its file; true when written. */
export async function saveMacro(macro: Macro): Promise<boolean> {
  try {
    const folder = await resolveFolder('Macros');
    const target = macroTarget(folder, macro.name);
    const moving = macro.path === undefined || !samePath(macro.path, target);
    if (moving && (await fs.exists(target))) {
      const replace = await ask<boolean, boolean>(
        'Overwrite existing macro?',
        `${shownPath(target)} already exists. Replace it with "${macro.name}"?`,
        [
          { label: 'Overwrite', kind: 'danger', value: true },
          { label: 'Cancel', cancel: true, value: false },
        ],
        false,
      );
      if (!replace) return false;
    }
    // The old file is told apart from the target by identity before the write replaces it.
    const oldPath = macro.path !== undefined && !samePath(macro.path, target) && (await fs.exists(macro.path)) ? macro.path : null;
    const oldIsTarget = oldPath !== null && (await fs.sameFile(oldPath, target));
    await fs.writeText(target, macroFileText(macro));
    if (oldPath !== null && !oldIsTarget && !(await fs.sameFile(oldPath, target))) await fs.remove(oldPath);
    const saved: Macro = { ...macro, id: macro.id, path: target, unsaved: false };
    const state = s();
    state.set({
      macros: state.macros.filter((m) => m.id === macro.id || m.path === undefined || !samePath(m.path, target)).map((m) => (m.id === macro.id ? saved : m)),
      lastMacro: state.lastMacro?.id === macro.id ? { id: saved.id, path: target } : state.lastMacro,
    });
    state.toast(`Saved ${shownPath(target)}`, 'success', 2000);
    return true;
  } catch (error) {
    s().toast(`Could not save macro: ${errorText(error)}`, 'error');
    return false;
  }
}

/** Deletes a macro after asking: its file goes to the Trash. */
export async function deleteMacro(macro: Macro): Promise<boolean> {
  const sure = await ask<boolean, boolean>(
    `Delete macro "${macro.name}"?`,
    macro.path !== undefined ? `This moves ${shownPath(macro.path)} to the Trash.` : 'This macro has not been saved yet; it will be discarded.',
    [
      { label: 'Delete', kind: 'danger', value: true },
      { label: 'Cancel', cancel: true, value: false },
    ],
    false,
  );
  if (!sure) return false;
  try {
    if (macro.path !== undefined) await fs.trash(macro.path);
    const state = s();
    state.set({
      macros: state.macros.filter((m) => m.id !== macro.id),
      activeMacroId: state.activeMacroId === macro.id ? null : state.activeMacroId,
    });
    state.toast(`Deleted "${macro.name}"`, 'info', 2000);
    return true;
  } catch (error) {
    s().toast(`Could not delete macro: ${errorText(error)}`, 'error');
    return false;
  }
}

// Playing macros from commands and the panel: the run question, the last macro, and the
// notices at the end of a play.

import { showPanel } from '../app/panels';
import { samePath } from '../core/paths';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { confirmRun, countTimes } from '../scripts';
import { playMacro, playToEnd, StopSignal } from './playback';
import type { Macro } from './state';

const s = () => appStore.getState();

/** The last played or recorded macro: by id, else by path; else the first of the list. */
export function lastMacro(): Macro | undefined {
  const { macros, lastMacro: last } = s();
  if (last) {
    const found = macros.find((m) => m.id === last.id) ?? (last.path !== undefined ? macros.find((m) => m.path !== undefined && samePath(m.path, last.path)) : undefined);
    if (found) return found;
  }
  return macros[0];
}

/** Why a macro can't play now, or null: "recording", "already playing", "open a text document". */
export function playBlock(): string | null {
  const state = s();
  if (state.recording) return 'recording';
  if (state.macroPlaying) return 'already playing';
  if (activeDoc(state)?.kind !== 'text') return 'open a text document';
  return null;
}

/** Shows the Macros panel with the macro selected. */
export function showMacro(id: string): void {
  s().set({ activeMacroId: id });
  showPanel('macros');
}

export type PlayMode = { times: number } | 'toEnd';

/** Asks, then plays a macro once, several times or to the end; false when it did not play. */
export async function playFromUser(macro: Macro, mode: PlayMode = { times: 1 }): Promise<boolean> {
  if (playBlock() !== null) return false;
  const n = macro.steps.length;
  const note =
    mode === 'toEnd'
      ? 'Repeats until the cursor reaches the last line or stops moving down.'
      : mode.times === 1
        ? `${n.toLocaleString()} recorded step${n === 1 ? '' : 's'}.`
        : `${n.toLocaleString()} recorded step${n === 1 ? '' : 's'}, played ${mode.times.toLocaleString()} times in a row.`;
  const item = { name: macro.name, path: macro.path, review: () => showMacro(macro.id) };
  if (!(await confirmRun('macro', item, note))) return false;
  s().set({ lastMacro: { id: macro.id, path: macro.path } });
  try {
    if (mode === 'toEnd') {
      const count = await playToEnd(macro.steps);
      s().toast(`Played ${countTimes(count)}`, 'success');
    } else {
      await playMacro(macro.steps, mode.times);
      if (mode.times > 1) s().toast(`Played ${countTimes(mode.times)}`, 'success');
    }
    return true;
  } catch (error) {
    if (error instanceof StopSignal) {
      s().toast('Macro stopped', 'info', 1500);
      return false;
    }
    s().toast(`Macro failed: ${error instanceof Error ? error.message : String(error)}`, 'error');
    return false;
  }
}

// Recording: the editor's key and input hooks and the registry's command sink feed one
// step list while `recording` is set and no playback runs. Stopping hands the steps to
// the target macro or to a new one at the top of the list.

import { setCommandRecorder, type CommandStep } from '../app/commands';
import { showPanel } from '../app/panels';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { editor } from '../editor';
import { setPickHooks } from '../git';
import { countOf } from '../scripts';
import { isPlaybackRunning } from './playback';
import type { Macro, MacroStep } from './state';
import { keyStepOf, newMacroId, withInput } from './steps';

const s = () => appStore.getState();

let steps: MacroStep[] = [];
// The branch picker's opener: the index of the command step that opened it, while that is
// still the last step; when the picker then runs its command, that command replaces it.
let provisional: number | null = null;
let pickPending = false;
// Set when a command step is recorded, cleared when the event turn ends: the picker marks
// its opener only when it opened in the turn that recorded it.
let recordedThisTurn = false;

function markRecorded(): void {
  if (recordedThisTurn) return;
  recordedThisTurn = true;
  setTimeout(() => (recordedThisTurn = false), 0);
}

function push(next: MacroStep[]): void {
  steps = next;
  s().set({ recordingSteps: steps.length });
}

function listening(): boolean {
  return s().recording && !isPlaybackRunning();
}

/** Adds a command run to the recording (the registry has already dropped `docId`). */
export function recordCommand(step: CommandStep): void {
  if (!listening()) return;
  let list = steps;
  // The picker answered: its choice stands in for the step that only opened it.
  if (pickPending && provisional !== null && provisional === list.length - 1) list = list.slice(0, -1);
  provisional = null;
  pickPending = false;
  const recorded: MacroStep = step.args === undefined ? { type: 'command', id: step.id } : { type: 'command', id: step.id, args: step.args };
  push([...list, recorded]);
  markRecorded();
}

/** Installs the editor hooks and the command sink; called once at start. */
export function installMacroHooks(): void {
  editor.hooks.onKeydown = (event) => {
    if (!listening()) return;
    const step = keyStepOf(event);
    if (step) {
      provisional = null;
      push([...steps, step]);
    }
  };
  editor.hooks.onInput = (text) => {
    if (!listening()) return;
    provisional = null;
    push(withInput(steps, text));
  };
  setCommandRecorder(recordCommand);
  setPickHooks({ pickerOpened, pickerPicked });
}

/** The branch picker opened: the command step recorded in this turn only opened it. */
export function pickerOpened(): void {
  const last = steps[steps.length - 1];
  provisional = listening() && recordedThisTurn && last?.type === 'command' ? steps.length - 1 : null;
  pickPending = false;
}

/** The picker runs its command next: that command replaces its opener. */
export function pickerPicked(): void {
  pickPending = provisional !== null;
}

/** Starts recording, into the macro `targetId` when given. */
export function startRecording(targetId: string | null = null): boolean {
  const doc = activeDoc(s());
  if (!doc || doc.kind !== 'text') {
    s().toast('Open a text document before recording a macro.', 'warning');
    return false;
  }
  steps = [];
  provisional = null;
  const target = targetId === null ? undefined : s().macros.find((m) => m.id === targetId);
  s().set({ recording: true, recordingSteps: 0, recordTargetId: target ? target.id : null });
  s().toast(target ? `Recording into "${target.name}"… press Ctrl+Shift+R to stop.` : 'Recording macro… press Ctrl+Shift+R to stop.', 'info', 2500);
  editor.focus();
  return true;
}

/** Stops recording and keeps the steps. */
export function stopRecording(): void {
  const recorded = steps;
  steps = [];
  provisional = null;
  const state = s();
  const target = state.recordTargetId === null ? undefined : state.macros.find((m) => m.id === state.recordTargetId);
  state.set({ recording: false, recordingSteps: 0, recordTargetId: null });
  if (recorded.length === 0) {
    state.toast('Nothing was recorded.', 'info');
    return;
  }
  if (target) {
    const updated: Macro = { ...target, steps: [...target.steps, ...recorded], unsaved: true };
    state.set({
      macros: state.macros.map((m) => (m.id === target.id ? updated : m)),
      lastMacro: { id: updated.id, path: updated.path },
      activeMacroId: updated.id,
    });
    state.toast(`Added ${countOf(recorded.length, 'step')} to "${target.name}". Save it to keep the change.`, 'success', 4000);
  } else {
    const macro: Macro = { id: newMacroId(), name: `Macro ${state.macros.length + 1}`, steps: recorded, createdAt: Date.now(), unsaved: true };
    state.set({ macros: [macro, ...state.macros], lastMacro: { id: macro.id }, activeMacroId: macro.id });
    state.toast(`Recorded ${countOf(recorded.length, 'step')} as "${macro.name}". Save it in the Macros panel to keep it.`, 'success', 4000);
  }
  showPanel('macros');
}

/** Starts or stops recording. */
export function toggleRecording(targetId: string | null = null): boolean {
  if (s().recording) {
    stopRecording();
    return true;
  }
  return startRecording(targetId);
}

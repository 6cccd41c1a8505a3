// The Macros commands and the panel's registration; the list is loaded at start, from the
// panel, when the window gets focus while the panel shows and nothing is at stake, and
// after the folder setting changed.

import { registerCommand } from '../app/commands';
import { isPanelShown, registerPanel, showPanel } from '../app/panels';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { lastMacro, playBlock, playFromUser, showMacro } from './actions';
import { loadedMacrosSetting, loadMacros } from './files';
import { lazyView } from '../app/ui/lazyView';
import { stopPlayback, togglePause } from './playback';
import { toggleRecording } from './recorder';

const s = () => appStore.getState();
const activeIsText = () => activeDoc(s())?.kind === 'text';

let installed = false;

export function registerMacrosPanel(): void {
  if (installed) return;
  installed = true;
  registerPanel('macros', lazyView(() => import('./MacrosPanel').then((m) => m.MacrosPanel), 'Macros panel'));
  window.addEventListener('focus', () => {
    const state = s();
    if (!isPanelShown(state, 'macros') || state.recording || state.macroPlaying || state.macros.some((m) => m.unsaved)) return;
    void loadMacros('reload');
  });
  let setting = s().settings.macrosDir;
  appStore.subscribe((state) => {
    if (state.settings.macrosDir === setting) return;
    setting = state.settings.macrosDir;
    // A cancelled switch puts back the folder that is loaded: nothing to load then.
    if (setting !== loadedMacrosSetting()) void loadMacros('switch');
  });
}

export function registerMacroCommands(): void {
  registerCommand({
    id: 'macro.toggleRecord',
    title: 'Macro: Start/Stop Recording',
    category: 'Macros',
    keys: 'Ctrl+Shift+R',
    enabled: () => s().recording || (activeIsText() && !s().macroPlaying),
    dynamicTitle: () => (s().recording ? `Stop Macro Recording (${s().recordingSteps} steps)` : 'Start Macro Recording'),
    run: () => toggleRecording(null),
  });
  registerCommand({
    id: 'macro.stop',
    title: 'Macro: Stop Playback',
    category: 'Macros',
    keys: 'Shift+Escape',
    enabled: () => s().macroPlaying,
    run: () => stopPlayback(),
  });
  registerCommand({
    id: 'macro.pause',
    title: 'Macro: Pause / Resume Playback',
    category: 'Macros',
    enabled: () => s().macroPlaying,
    dynamicTitle: () => (s().macroPaused ? 'Resume Macro Playback' : 'Pause Macro Playback'),
    run: () => togglePause(),
  });
  registerCommand({
    id: 'macro.recordInto',
    title: 'Macro: Record More Steps into Macro',
    category: 'Macros',
    hidden: true,
    enabled: () => playBlock() === null,
    run: (arg) => (typeof arg === 'string' && s().macros.some((m) => m.id === arg) ? toggleRecording(arg) : false),
  });
  registerCommand({
    id: 'macro.playLast',
    title: 'Macro: Play Last Recorded',
    category: 'Macros',
    keys: 'Ctrl+Shift+M',
    enabled: () => playBlock() === null,
    dynamicTitle: () => {
      const m = lastMacro();
      return m ? `Play Macro "${m.name}"` : 'Play Last Recorded Macro';
    },
    run: () => {
      const m = lastMacro();
      if (!m) {
        s().toast('No macro recorded yet. Press Ctrl+Shift+R to start recording.', 'info');
        return false;
      }
      return playFromUser(m);
    },
  });
  registerCommand({
    id: 'macro.playToEnd',
    title: 'Macro: Play Last Until End of File',
    category: 'Macros',
    enabled: () => playBlock() === null,
    dynamicTitle: () => {
      const m = lastMacro();
      return m ? `Play "${m.name}" Until End of File` : 'Play Last Macro Until End of File';
    },
    run: () => {
      const m = lastMacro();
      if (!m) {
        s().toast('No macro recorded yet. Press Ctrl+Shift+R to start recording.', 'info');
        return false;
      }
      return playFromUser(m, 'toEnd');
    },
  });
  registerCommand({ id: 'macro.panel', title: 'Macro: Open Macros', category: 'Macros', run: () => showPanel('macros') });
  registerCommand({
    id: 'macro.play',
    title: 'Macro: Play Macro by Id',
    category: 'Macros',
    hidden: true,
    enabled: () => playBlock() === null,
    run: (arg) => {
      const id = typeof arg === 'string' ? arg : arg && typeof arg === 'object' ? (arg as { id?: unknown }).id : undefined;
      const macro = s().macros.find((m) => m.id === id);
      if (!macro) return false;
      const toEnd = arg !== null && typeof arg === 'object' && (arg as { toEnd?: unknown }).toEnd === true;
      return playFromUser(macro, toEnd ? 'toEnd' : { times: 1 });
    },
  });
  registerCommand({
    id: 'macro.edit',
    title: 'Macro: Edit Macro by Id',
    category: 'Macros',
    hidden: true,
    run: (arg) => {
      if (typeof arg !== 'string' || !s().macros.some((m) => m.id === arg)) return false;
      showMacro(arg);
    },
  });
}

// The macros' public surface: their store keys, the recorder's start-up hooks, loading the
// folder, the commands and the panel.

export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerMacrosSlice,
  // A macro of the list
  type Macro,
} from './state';
export {
  // Installs the editor hooks and the registry's command sink
  installMacroHooks,
} from './recorder';
export {
  // Loads the macros of the folder into the list
  loadMacros,
} from './files';
export {
  // Registers the Macros commands
  registerMacroCommands,
  // Hands the Macros panel to the frame
  registerMacrosPanel,
} from './commands';
export {
  // Why a macro can't play now ("recording", "already playing", "open a text document"), or null
  playBlock,
} from './actions';
export {
  // "1 step", "3 steps"
  stepCount,
} from './steps';

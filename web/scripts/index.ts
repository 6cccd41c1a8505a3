// The scripts' public surface: their state, the run confirmation and file rules the
// macros share, the commands, the panel and the status item.

export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerScriptsSlice,
} from './state';
export {
  // Asks before a script or macro runs (always for code from an untrusted folder)
  confirmRun,
  // What the question names and how "Review first" shows it
  type RunItem,
} from './confirm';
export {
  // The scripts or macros folder: the setting's when usable, else the default one
  resolveFolder,
  // The default folder of scripts or macros in the application data folder
  defaultFolder,
} from './folder';
export {
  // A name made safe as a file name
  sanitizeFileName,
  // "1 step", "3 steps"
  countOf,
} from './header';
export {
  // "1 time", "3 times"
  countTimes,
} from './run';
export {
  // The repeat-count field of the run bar and the macros' play buttons
  TimesField,
  // That field's state
  useRepeatTimes,
  // The field's text and its count
  type RepeatTimes,
} from './TimesField';
export {
  // Registers the Scripts commands
  registerScriptCommands,
  // Hands the Scripts panel to the frame
  registerScriptsPanel,
} from './commands';
export {
  // Moves the older single-file store of scripts into the folder
  migrateLegacyScripts,
} from './migrate';
export {
  // The status-bar item of a running script
  ScriptStatusItem,
} from './ScriptStatusItem';

// The documents' public surface: the file and system command wrappers, the tab
// records and the rules of the active tab, the settings and session files, the
// trusted folders, the guards of git actions, and the texts about documents.

export * from './encodings';
export * from './close';
export * from './external';
export * from './externalTexts';
export * from './hooks';
export * from './open';
export * from './save';
export * from './tabLimit';
export * from './commandGuards';
export * from './fileCommands';
export * from './splitCommands';
export * from './register';
export {
  installTabTracking,
  tabById,
  isAtBaseline,
  markActivated,
  missingOnly,
  setBaseline,
  tabRecords,
  BASELINE_COMPARE_MAX,
  type Baseline,
} from './tabs';

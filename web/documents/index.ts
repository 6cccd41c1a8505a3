// The documents' public surface: the file and system command wrappers, the tab
// records and the rules of the active tab, the settings and session files, the
// trusted folders, the guards of git actions, and the texts about documents.

export * from './api';
export * from './state';
export * from './backup';
export * from './encodings';
export * from './format';
export * from './guards';
export * from './sessionFile';
export * from './settingsFile';
export * from './trust';
export * from './close';
export * from './external';
export * from './folderTrust';
export * from './folders';
export * from './hooks';
export * from './open';
export * from './save';
export * from './session';
export * from './tabLimit';
export * from './commandGuards';
export * from './fileCommands';
export * from './splitCommands';
export {
  installTabTracking,
  isAtBaseline,
  markActivated,
  missingOnly,
  setBaseline,
  tabRecords,
  BASELINE_COMPARE_MAX,
  type Baseline,
} from './tabs';
export { BigSummary } from './BigSummary';

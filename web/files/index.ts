// The files' public surface: the file and system command wrappers, the tab
// records and the rules of the active tab, the texts about sizes and timings,
// and the backup of an application-data file.

export * from './api';
export * from './state';
export * from './format';
export * from './backup';
export * from './sessionRequest';

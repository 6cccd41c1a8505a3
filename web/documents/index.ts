// The documents' public surface: the file and system command wrappers, the tab
// records and the rules of the active tab.

export * from './api';
export * from './state';

// The settings' public surface: the application-data wrapper, the settings
// record with its defaults, the themes, the rules that clean a stored settings
// record, and the rules of keyboard bindings.

export * from './api';
export * from './state';
export * from './sanitize';
export * from './shortcuts';
export * from './settingsFile';

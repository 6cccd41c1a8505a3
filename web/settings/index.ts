// The settings' public surface: the application-data wrapper, the settings
// record with its defaults, and the themes.

export * from './api';
export * from './state';

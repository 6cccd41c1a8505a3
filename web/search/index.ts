// Search's public surface: its command wrapper, records and state.

export * from './api';
export * from './state';

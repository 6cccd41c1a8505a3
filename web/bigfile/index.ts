// The large-file viewer's public surface: its command wrapper and records.

export * from './api';

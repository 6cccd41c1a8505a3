// The JSON tools' public surface: their command wrapper and records.

export * from './api';

// The HTTP request tool's public surface: its command wrappers and records.

export * from './api';

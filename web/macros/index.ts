// The macros' public surface: their state.

export * from './state';

// The scripts' public surface: their state.

export * from './state';

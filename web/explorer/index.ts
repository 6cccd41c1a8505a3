// The explorer's public surface: its state. Its file commands are the documents' `fs`.

export * from './state';

// The session's public surface: the session file, hot exit.

export * from './sessionFile';
export * from './session';
export * from './hotExit';

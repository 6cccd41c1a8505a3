// The session's public surface: the session file, writing and restoring it, and the
// guard on closing the window (hot exit).

export {
  // Whether the session keeps a tab's unsaved text itself
  sessionKeepsText,
} from './sessionFile';
export {
  // Writes the session now
  flushSession,
  // Hooks the session to the requests of the floors below it
  registerSession,
  // Restores the stored session at start
  restoreSession,
  // Puts the stored panels and sizes in place before the frame is drawn
  restoreSessionLayout,
  // Schedules a session write 500 ms from now
  saveSession,
} from './session';
export {
  // Takes over the main window's close request
  installCloseGuard,
  // Closing the program must ask about the tab
  needsSavePromptOnExit,
} from './hotExit';

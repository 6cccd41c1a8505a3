// The frame's own command (`appIpc`): the crash report of the previous run.

import { call } from '../core/call';

/** The frame's start-up commands. */
export const appIpc = {
  takeCrashReport: () => call<string | null>('take_crash_report'),
};

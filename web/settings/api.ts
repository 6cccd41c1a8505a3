// The application-data commands (`appData`): named files in the per-user
// application data folder ("settings.json", "session.json", ...).

import { call } from '../core/call';

/** Reading and writing named files of the application data folder. */
export const appData = {
  read: (name: string) => call<string | null>('app_read', { name }),
  write: (name: string, content: string) => call<null>('app_write', { name, content }),
  path: () => call<string>('app_data_path'),
};

// The Settings page and the Keyboard Shortcuts tab load their code when first drawn.

import { lazyView } from '../app/ui/lazyView';

export const SettingsPage = lazyView(() => import('./SettingsPage').then((m) => m.SettingsPage), 'Settings page');

export const ShortcutsEditor = lazyView(
  () => import('./ShortcutsEditor').then((m) => m.ShortcutsEditor),
  'Keyboard Shortcuts editor',
);

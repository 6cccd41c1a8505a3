// The formatting command, registered with the application's command registry.

import { registerCommand, type CommandRecord } from '../app/commands';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { formatDocument } from './formatDocument';

const isTextTab = () => activeDoc(appStore.getState())?.kind === 'text';

export const formatCommands: CommandRecord[] = [
  {
    id: 'code.format',
    title: 'Format Document',
    category: 'Code',
    keys: 'Alt+Shift+F',
    enabled: isTextTab,
    run: () => (isTextTab() ? formatDocument() : false),
  },
];

export function registerFormatCommands(): void {
  for (const command of formatCommands) registerCommand(command);
}

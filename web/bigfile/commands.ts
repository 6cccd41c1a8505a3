// The commands of large-file tabs: go to line, filter, follow and the info dialog.

import { registerCommand } from '../app/commands';
import { bus } from '../core/bus';
import { alertDialog } from '../core/dialogs';
import { appStore } from '../core/store';
import { activeDoc, formatBytes, type DocumentRecord } from '../files';
import { big, type BigInfo } from './api';

const grouped = new Intl.NumberFormat('en-US');

/** The lines of the "Large file info" dialog. */
export function infoText(info: BigInfo): string {
  return [
    `Path: ${info.path}`,
    `Size: ${formatBytes(info.size)} (${grouped.format(info.size)} bytes)`,
    `Lines: ${grouped.format(info.totalLines)}`,
    `Line endings: ${info.eol}`,
    `Indexed: ${info.indexed ? 'yes' : 'in progress'}`,
    `Unsaved changes: ${info.dirty ? 'yes' : 'no'}`,
  ].join('\n');
}

function activeBig(): DocumentRecord | undefined {
  const doc = activeDoc(appStore.getState());
  return doc?.kind === 'big' && doc.bigId !== undefined ? doc : undefined;
}

const isBig = () => activeBig() !== undefined;

async function showInfo(): Promise<boolean> {
  const doc = activeBig();
  if (!doc) return false;
  try {
    const info = await big.info(doc.bigId!);
    await alertDialog('Large file info', infoText(info));
  } catch (error) {
    appStore.getState().toast(typeof error === 'string' ? error : String(error), 'error');
  }
  return true;
}

function toActive(event: string): boolean {
  const doc = activeBig();
  if (!doc) return false;
  bus.emitFor(doc.id, event);
  return true;
}

export function registerBigCommands(): void {
  const category = 'Large File';
  registerCommand({ id: 'big.gotoLine', title: 'Go to Line', category, hidden: true, enabled: isBig, run: () => bus.emit('big.goto') });
  registerCommand({ id: 'big.filter', title: 'Filter Lines', category, enabled: isBig, run: () => toActive('big.filter') });
  registerCommand({ id: 'big.follow', title: 'Follow (Show Lines as They Are Added)', category, enabled: isBig, run: () => toActive('big.follow') });
  registerCommand({ id: 'big.info', title: 'Show Info', category, enabled: isBig, run: showInfo });
}

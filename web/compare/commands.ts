// The Compare commands: opening comparisons of files, tabs, the saved file and the
// clipboard, and driving the active compare tab. An argument names a document
// ({docId}) or is a path, as the explorer's and the tabs' context menus pass them.

import { registerCommand, type CommandRecord } from '../app/commands';
import { samePath } from '../core/paths';
import { openDialog, readText } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc, type DocumentRecord } from '../files';
import {
  compareCandidate,
  compareWithSelected,
  diffOf,
  openCompare,
  patchDiff,
  selectForCompare,
  stepChange,
  swapDiff,
} from './session';
import { tabById, type DiffSource } from './sides';

function argDoc(arg: unknown): DocumentRecord | undefined {
  if (arg !== null && typeof arg === 'object' && typeof (arg as { docId?: unknown }).docId === 'string') {
    return tabById((arg as { docId: string }).docId);
  }
  return activeDoc(appStore.getState());
}

const textDoc = (arg?: unknown) => {
  const doc = argDoc(arg);
  return doc?.kind === 'text' ? doc : undefined;
};

/** The path a command is about: a path argument, else the document's. */
function argPath(arg: unknown): string | null {
  if (typeof arg === 'string') return arg;
  return textDoc(arg)?.path ?? null;
}

function activeCompare(): DocumentRecord | undefined {
  const doc = activeDoc(appStore.getState());
  return doc?.kind === 'diff' && diffOf(doc.id) ? doc : undefined;
}

/** The document as a file when it has one and it is saved, else as the tab's text. */
function asSource(doc: DocumentRecord): DiffSource {
  return doc.path && !doc.dirty ? { kind: 'file', path: doc.path } : { kind: 'tab', docId: doc.id };
}

async function pickFile(title: string): Promise<string | null> {
  const picked = await openDialog({ title, multiple: false, directory: false });
  return typeof picked === 'string' ? picked : Array.isArray(picked) ? (picked[0] ?? null) : null;
}

async function compareFiles(arg?: unknown): Promise<boolean> {
  if (Array.isArray(arg) && arg.length === 2 && arg.every((p) => typeof p === 'string')) {
    return (await openCompare({ kind: 'file', path: arg[0] }, { kind: 'file', path: arg[1] })) !== null;
  }
  const first = await pickFile('Compare: first (original) file');
  if (!first) return false;
  const second = await pickFile('Compare: second (changed) file');
  if (!second) return false;
  return (await openCompare({ kind: 'file', path: first }, { kind: 'file', path: second })) !== null;
}

async function compareActiveWith(arg?: unknown): Promise<boolean> {
  const doc = textDoc(arg);
  if (!doc) return false;
  const file = await pickFile(`Compare ${doc.name} with…`);
  if (!file) return false;
  return (await openCompare({ kind: 'file', path: file }, asSource(doc))) !== null;
}

async function compareWithSaved(arg?: unknown): Promise<boolean> {
  const doc = textDoc(arg);
  if (!doc?.path || !doc.dirty) return false;
  return (await openCompare({ kind: 'file', path: doc.path }, { kind: 'tab', docId: doc.id })) !== null;
}

async function compareWithClipboard(arg?: unknown): Promise<boolean> {
  const doc = textDoc(arg);
  if (!doc) return false;
  const text = await readText().catch(() => '');
  if (!text) {
    appStore.getState().toast('The clipboard has no text.', 'info');
    return false;
  }
  return (await openCompare({ kind: 'text', label: 'Clipboard', text }, asSource(doc))) !== null;
}

function selectedDiffers(arg?: unknown): boolean {
  const selected = compareCandidate();
  const target = argPath(arg);
  return selected !== null && target !== null && !samePath(selected, target);
}

export const compareCommands: CommandRecord[] = [
  { id: 'compare.files', title: 'Compare Two Files…', category: 'Compare', run: compareFiles },
  {
    id: 'compare.activeWith',
    title: 'Compare Active File With…',
    category: 'Compare',
    enabled: (arg) => textDoc(arg) !== undefined,
    run: compareActiveWith,
  },
  {
    id: 'compare.withSaved',
    title: 'Compare with Saved',
    category: 'Compare',
    enabled: (arg) => {
      const doc = textDoc(arg);
      return !!doc?.path && doc.dirty;
    },
    run: compareWithSaved,
  },
  {
    id: 'compare.withClipboard',
    title: 'Compare with Clipboard',
    category: 'Compare',
    enabled: (arg) => textDoc(arg) !== undefined,
    run: compareWithClipboard,
  },
  {
    id: 'compare.selectForCompare',
    title: 'Select Active File for Compare',
    category: 'Compare',
    enabled: (arg) => argPath(arg) !== null,
    run: (arg) => {
      const path = argPath(arg);
      if (!path) return false;
      selectForCompare(path);
      return true;
    },
  },
  {
    id: 'compare.withSelected',
    title: 'Compare Active File with Selected',
    category: 'Compare',
    enabled: selectedDiffers,
    run: async (arg) => {
      const path = argPath(arg);
      return path !== null && selectedDiffers(arg) && (await compareWithSelected(path)) !== null;
    },
  },
  {
    id: 'compare.nextChange',
    title: 'Next Change',
    category: 'Compare',
    keys: 'F7',
    enabled: () => activeCompare() !== undefined,
    run: () => {
      const doc = activeCompare();
      return doc ? stepChange(doc.id, 1) : false;
    },
  },
  {
    id: 'compare.prevChange',
    title: 'Previous Change',
    category: 'Compare',
    keys: 'Shift+F7',
    enabled: () => activeCompare() !== undefined,
    run: () => {
      const doc = activeCompare();
      return doc ? stepChange(doc.id, -1) : false;
    },
  },
  {
    id: 'compare.swap',
    title: 'Swap Sides',
    category: 'Compare',
    enabled: () => {
      const doc = activeCompare();
      return doc !== undefined && !doc.dirty;
    },
    run: () => {
      const doc = activeCompare();
      if (!doc || doc.dirty) return false;
      swapDiff(doc.id);
      return true;
    },
  },
  {
    id: 'compare.toggleInline',
    title: 'Toggle Inline / Side by Side',
    category: 'Compare',
    enabled: () => activeCompare() !== undefined,
    run: () => {
      const doc = activeCompare();
      if (!doc) return false;
      patchDiff(doc.id, (s) => ({ inline: !s.inline }));
      return true;
    },
  },
];

export function registerCompareCommands(): void {
  for (const command of compareCommands) registerCommand(command);
}

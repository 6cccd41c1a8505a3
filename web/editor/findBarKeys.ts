// The find bar's keys: Alt+C/W/R/P switch its options anywhere in the bar; in
// the fields Enter steps or replaces, Ctrl+Enter adds a line break, Alt+Down
// opens the history, Escape closes the bar and Tab moves between the two fields.

import type { KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { EditorView } from '@codemirror/view';
import { insertLineBreak } from '../core/lineBreak';
import { bar, closeFindBar, replaceEvery, replaceOne, setBar, stepMatch } from './findBarActions';
import { openHistoryFromField } from './HistoryMenu';
import type { FindBarState } from './state';

const OPTION_KEYS: Record<string, keyof FindBarState> = {
  KeyC: 'caseSensitive',
  KeyW: 'wholeWord',
  KeyR: 'regex',
  KeyP: 'preserveCase',
};

/** Alt+letter switches an option; answers whether the key was one. */
function toggleOption(e: ReactKeyboardEvent): boolean {
  if (!e.altKey || e.ctrlKey || e.metaKey) return false;
  const key = OPTION_KEYS[e.code];
  if (!key) return false;
  setBar({ [key]: !bar()[key] } as Partial<FindBarState>);
  return true;
}

/** Any key in the bar: it never reaches the application's shortcuts. */
export function onBarKeyDown(e: ReactKeyboardEvent): void {
  e.stopPropagation();
  if (toggleOption(e)) e.preventDefault();
}

/** The bar's other field, when it is shown: Tab and Shift+Tab move between the two
    fields before reaching the option buttons. */
function otherField(from: HTMLElement, label: 'Find' | 'Replace'): HTMLTextAreaElement | null {
  return from.closest('.find-bar')?.querySelector<HTMLTextAreaElement>(`textarea[aria-label="${label}"]`) ?? null;
}

function plainTab(e: ReactKeyboardEvent, shift: boolean): boolean {
  return e.key === 'Tab' && e.shiftKey === shift && !e.ctrlKey && !e.altKey && !e.metaKey;
}

export function onQueryKeyDown(view: EditorView, e: ReactKeyboardEvent<HTMLTextAreaElement>): void {
  const replaceField = plainTab(e, false) ? otherField(e.currentTarget, 'Replace') : null;
  if (replaceField) {
    replaceField.focus();
  } else if (e.key === 'Enter' && e.ctrlKey && !e.altKey) {
    insertLineBreak(e.currentTarget, (query) => setBar({ query }));
  } else if (e.key === 'Enter' && !e.ctrlKey && !e.altKey) {
    stepMatch(view, !e.shiftKey);
  } else if (e.key === 'ArrowDown' && e.altKey) {
    if (!openHistoryFromField(e.currentTarget)) return;
  } else if (e.key === 'Escape') {
    closeFindBar();
  } else return;
  e.preventDefault();
}

export function onReplaceKeyDown(view: EditorView, e: ReactKeyboardEvent<HTMLTextAreaElement>): void {
  const findField = plainTab(e, true) ? otherField(e.currentTarget, 'Find') : null;
  if (findField) findField.focus();
  else if (e.key === 'Enter' && e.ctrlKey && e.altKey) replaceEvery(view);
  else if (e.key === 'Enter' && !e.ctrlKey && !e.altKey && !e.shiftKey) replaceOne(view);
  else if (e.key === 'ArrowDown' && e.altKey) {
    if (!openHistoryFromField(e.currentTarget)) return;
  } else if (e.key === 'Escape') closeFindBar();
  else return;
  e.preventDefault();
}

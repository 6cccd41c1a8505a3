// The find bar's keys: Alt+C/W/R/P switch its options anywhere in the bar; in
// the fields Enter steps or replaces, Ctrl+Enter adds a line break, Alt+Down
// opens the history and Escape closes the bar.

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

export function onQueryKeyDown(view: EditorView, e: ReactKeyboardEvent<HTMLTextAreaElement>): void {
  if (e.key === 'Enter' && e.ctrlKey && !e.altKey) {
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
  if (e.key === 'Enter' && e.ctrlKey && e.altKey) replaceEvery(view);
  else if (e.key === 'Enter' && !e.ctrlKey && !e.altKey && !e.shiftKey) replaceOne(view);
  else if (e.key === 'ArrowDown' && e.altKey) {
    if (!openHistoryFromField(e.currentTarget)) return;
  } else if (e.key === 'Escape') closeFindBar();
  else return;
  e.preventDefault();
}

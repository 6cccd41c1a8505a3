// The wrappers the editing commands run through: they find the editor of the active
// text tab (or answer false when there is none), refuse read-only documents where
// an edit is asked for, and report a language without comments.

import type { EditorView } from '@codemirror/view';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { editor } from './manager';

export const NO_COMMENT_TOAST_MS = 2_000;

const textTabActive = () => activeDoc(appStore.getState())?.kind === 'text';

/**
 * A run function for a command on the active text tab's editor; fn gets the view
 * (the view that owns the shared history when `history` is set, for undo and redo)
 * and the view takes the focus after it. False without a text tab or a view.
 */
export function editorCommand(
  fn: (view: EditorView) => boolean,
  history = false,
): (arg?: unknown) => boolean {
  return () => {
    const view = editor.view;
    if (!textTabActive() || !view) return false;
    const result = fn(history ? editor.historyView(view) : view);
    view.focus();
    return result;
  };
}

/** `editorCommand` for commands that change the text: false for a read-only document. */
export function editingCommand(fn: (view: EditorView) => boolean): (arg?: unknown) => boolean {
  return editorCommand((view) => !view.state.readOnly && fn(view));
}

/**
 * Whether the keyboard focus is in an editor: a text editor or the large-file
 * viewer. The keys that text fields of the page also use (Ctrl+Z, Ctrl+A, Tab)
 * reach their commands only then, so a field's own undo keeps working.
 */
export function editorFocused(): boolean {
  const focused = document.activeElement;
  return focused instanceof Element && focused.closest('.cm-editor, .bigview') !== null;
}

/** Runs fn; when it finds no comment syntax, says so for the tab's language and counts as done. */
export function withCommentSyntax(fn: (view: EditorView) => boolean): (view: EditorView) => boolean {
  return (view) => {
    if (fn(view)) return true;
    const doc = activeDoc(appStore.getState());
    const language = doc?.kind === 'text' && doc.language ? doc.language : 'this language';
    appStore.getState().toast(`No comment syntax for ${language}`, 'info', NO_COMMENT_TOAST_MS);
    return true;
  };
}

/** Runs fn only while a text tab is active; false otherwise. */
export function textTabOnly<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R | false {
  return (...args: A) => (textTabActive() ? fn(...args) : false);
}

// Go to Line on the focused text editor: the place when the picker opened, a
// preview that follows the typed line, the jump, and putting everything back.

import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { editor } from './manager';

export interface EditorGotoTarget {
  lines: number;
  cursorLine: number;
  preview: (line: number, col: number) => void;
  jump: (line: number, col: number) => void;
  restore: () => void;
}

/** The focused view's Go to Line target, or null without a view. */
export function gotoTarget(): EditorGotoTarget | null {
  const view = editor.view;
  if (!view) return null;
  const { anchor, head } = view.state.selection.main;
  const scrollTop = view.scrollDOM.scrollTop;
  return {
    lines: view.state.doc.lines,
    cursorLine: view.state.doc.lineAt(head).number,
    preview: (line, col) => {
      const { doc } = view.state;
      const l = doc.line(Math.max(1, Math.min(doc.lines, line)));
      const pos = Math.min(l.to, l.from + Math.max(0, col - 1));
      view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
    },
    jump: (line, col) => editor.goTo(line, col),
    restore: () => {
      const length = view.state.doc.length;
      view.dispatch({ selection: EditorSelection.single(Math.min(anchor, length), Math.min(head, length)) });
      requestAnimationFrame(() => {
        view.scrollDOM.scrollTop = scrollTop;
      });
    },
  };
}

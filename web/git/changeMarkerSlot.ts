// The editor's change markers as the comparison flows see them: each change by the
// document lines it marks, its peek and its revert.

import type { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { changeAtLine, lineChangesOf, markedLines, revertChange, setChangePeek } from '../editor';
import type { ChangeMarkers, EditorChange } from './slots';

function changesOf(state: EditorState): EditorChange[] {
  return lineChangesOf(state).map((change) => {
    const [firstLine, lastLine] = markedLines(change, state.doc);
    return { kind: change.kind, firstLine, lastLine };
  });
}

export const editorChangeMarkers: ChangeMarkers = {
  changes: changesOf,
  peek: (view: EditorView, line: number) => view.dispatch({ effects: setChangePeek.of(line) }),
  revert: (view: EditorView, change: EditorChange) => {
    const marked = changeAtLine(view.state, change.firstLine);
    if (marked) revertChange(view, marked);
  },
};

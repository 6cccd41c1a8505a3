import { EditorState, Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it } from 'vitest';
import { gitDecorations, setChangeBase } from '../editor';
import { editorChangeMarkers } from './changeMarkerSlot';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

describe('the change markers handed to the comparison flows', () => {
  it('gives each change by its marked lines and reverts the one it names', () => {
    const base = 'one\ntwo\nthree\nfour\nfive';
    view = new EditorView({
      state: EditorState.create({ doc: 'one\nTWO\nthree\nfour\nfive\nsix', extensions: gitDecorations }),
      parent: document.body,
    });
    view.dispatch({ effects: setChangeBase.of(Text.of(base.split('\n'))) });
    const changes = editorChangeMarkers.changes(view.state);
    expect(changes.map((c) => [c.kind, c.firstLine, c.lastLine])).toEqual([
      ['modified', 2, 2],
      ['added', 6, 6],
    ]);
    editorChangeMarkers.revert(view, changes[0]);
    expect(view.state.doc.toString()).toBe('one\ntwo\nthree\nfour\nfive\nsix');
    expect(editorChangeMarkers.changes(view.state).map((c) => c.firstLine)).toEqual([6]);
  });
});

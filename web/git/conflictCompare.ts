// The conflict bar's Compare button: the two sides of one conflict block, side by side
// in a preview compare tab.

import type { EditorView } from '@codemirror/view';
import { openCompare } from '../compare';
import { activeDoc } from '../files';
import { appStore } from '../core/store';
import { editor, type ConflictBlock } from '../editor';

function lines(view: EditorView, from: number, to: number): string {
  const out: string[] = [];
  for (let n = from + 1; n < to; n++) out.push(view.state.doc.line(n + 1).text);
  return out.join('\n');
}

/** Opens the current and incoming sides of conflict n (1-based) of the view. */
export function compareConflictSides(view: EditorView, block: ConflictBlock, n: number): void {
  const s = appStore.getState();
  const shown = s.docs.find((d) => d.kind === 'text' && editor.viewsOf(d.id).includes(view));
  const name = (shown ?? activeDoc(s))?.name ?? 'conflict';
  void openCompare(
    { kind: 'text', label: `${name} · conflict ${n} · current`, text: lines(view, block.start, block.base ?? block.mid) },
    { kind: 'text', label: `${name} · conflict ${n} · incoming`, text: lines(view, block.mid, block.end) },
    { preview: true },
  );
}

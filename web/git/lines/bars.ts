// The bar of buttons above each change of a git compare tab (and, in the left editor,
// the empty block that keeps the two sides level with it).

import { getChunks } from '@codemirror/merge';
import { StateField, type EditorState, type Extension, type Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet } from '@codemirror/view';
import { create } from 'zustand';
import { appStore } from '../../core/store';
import { diffOf, type SideName } from '../../compare';
import { applyChange, linesPickable, type LineMode } from './apply';
import { hunkBarPlace } from './picks';
import { gitInfoOf } from './sessions';

/** A counter per compare tab, raised on every update of its right editor (the tool-bar buttons follow it). */
export const useLinesTick = create<Record<string, number>>()(() => ({}));

interface BarButton {
  mode: LineMode;
  label: string;
  title: string;
  danger?: boolean;
}

const CHANGES_BUTTONS: BarButton[] = [
  { mode: 'stage', label: 'Stage Change', title: 'Stage this change (Ctrl+K S at the cursor)' },
  { mode: 'discard', label: 'Discard Change', title: 'Discard this change… (asks first)', danger: true },
];
const STAGED_BUTTONS: BarButton[] = [{ mode: 'unstage', label: 'Unstage Change', title: 'Unstage this change (Ctrl+K U at the cursor)' }];

class HunkBar extends WidgetType {
  constructor(
    readonly tabId: string,
    readonly index: number,
    readonly buttons: readonly BarButton[],
  ) {
    super();
  }
  eq(other: HunkBar): boolean {
    return other.tabId === this.tabId && other.index === this.index && other.buttons === this.buttons;
  }
  toDOM(): HTMLElement {
    const bar = document.createElement('div');
    bar.className = 'diff-hunk-bar';
    const busy = appStore.getState().git.busy !== null;
    for (const spec of this.buttons) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = spec.danger ? 'diff-hunk-btn danger' : 'diff-hunk-btn';
      b.textContent = spec.label;
      b.title = spec.title;
      b.tabIndex = -1;
      b.disabled = busy;
      b.addEventListener('mousedown', (event) => event.preventDefault());
      b.addEventListener('click', (event) => {
        event.preventDefault();
        void applyChange(this.tabId, spec.mode, this.index);
      });
      bar.append(b);
    }
    return bar;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

class HunkGap extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const gap = document.createElement('div');
    gap.className = 'diff-hunk-gap';
    gap.setAttribute('aria-hidden', 'true');
    return gap;
  }
}

const GAP = new HunkGap();

function place(widget: WidgetType, pos: number, below: boolean): Range<Decoration> {
  return Decoration.widget({ widget, block: true, side: below ? 1 : -1 }).range(pos);
}

function barsOf(state: EditorState, tabId: string, which: SideName, inline: boolean): DecorationSet {
  const session = diffOf(tabId);
  const info = gitInfoOf(session);
  const found = getChunks(state);
  if (!session || !info || session.swapped || !linesPickable(session) || !found) return Decoration.none;
  const buttons = info.staged ? STAGED_BUTTONS : CHANGES_BUTTONS;
  const doc = state.doc;
  const ranges = found.chunks.map((c, i) => {
    if (which === 'left') {
      const at = hunkBarPlace(doc, c.fromA, c.toA, c.fromB, c.toB);
      return place(GAP, at.pos, at.below);
    }
    const widget = new HunkBar(tabId, i, buttons);
    if (inline) return place(widget, doc.lineAt(Math.min(c.fromB, doc.length)).from, false);
    const at = hunkBarPlace(doc, c.fromB, c.toB, c.fromA, c.toA);
    return place(widget, at.pos, at.below);
  });
  return Decoration.set(ranges, true);
}

/** The bars of one side's editor of a compare tab. */
export function hunkBars(tabId: string, which: SideName, inline: boolean): Extension {
  const field = StateField.define<DecorationSet>({
    create: (state) => barsOf(state, tabId, which, inline),
    update(value, tr) {
      const before = getChunks(tr.startState)?.chunks;
      const after = getChunks(tr.state)?.chunks;
      if (!tr.docChanged && before === after) return value;
      return barsOf(tr.state, tabId, which, inline);
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  // The buttons follow the store's busy state; the right editor's updates reach the tool bar.
  const follow = ViewPlugin.define((view) => {
    const off = appStore.subscribe((s, old) => {
      if (s.git.busy === old.git.busy) return;
      for (const b of view.dom.querySelectorAll<HTMLButtonElement>('.diff-hunk-bar button')) b.disabled = s.git.busy !== null;
    });
    return {
      update: (update) => {
        if (which === 'right' && (update.transactions.length > 0 || update.viewportChanged)) useLinesTick.setState((t) => ({ [tabId]: (t[tabId] ?? 0) + 1 }));
      },
      destroy: off,
    };
  });
  return [field, follow];
}

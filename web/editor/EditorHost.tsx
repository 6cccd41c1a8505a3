// The host of one editor pane: mounts the pane's view, shows the document the
// store assigns to the pane, keeps a loading or read-only document uneditable,
// labels the editor for assistive technology, and carries the find bar (focused
// pane only) and the editor's context menu.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ComponentType,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import type { EditorView } from '@codemirror/view';
import { runCommand } from '../app/commands';
import { appStore } from '../core/store';
import { docInPane } from '../files';
import { EditorContextMenu, type ContextMenuTarget } from './EditorContextMenu';
import { FindBar } from './FindBar';
import { foldTargetAtLine } from './folding';
import { editor, type PaneIndex } from './manager';
import './editor.css';

/** The accessible label of a pane's editor. */
export function editorLabel(doc: { name: string; readonly: boolean } | null, pane: PaneIndex): string {
  if (!doc) return 'Editor';
  return `${doc.name}${doc.readonly ? ', read-only' : ''}, editor${pane === 1 ? ' (right)' : ''}`;
}

/** A bar shown above a text editor; it decides itself whether the document needs it. */
export type EditorPathBar = ComponentType<{ docId: string; language: string }>;

let pathBar: EditorPathBar | null = null;

/** Hands in the bar the pane hosts show above text editors (the JSON tools' path bar). */
export function setEditorPathBar(bar: EditorPathBar | null): void {
  pathBar = bar;
}

interface EditorHostProps {
  pane: PaneIndex;
  /** Hidden, not destroyed, while false. */
  visible?: boolean;
}

export function EditorHost({ pane, visible = true }: EditorHostProps) {
  const element = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; target: ContextMenuTarget } | null>(null);
  const docId = appStore((s) => docInPane(s, pane));
  const doc = appStore((s) => s.docs.find((d) => d.id === docId) ?? null);
  const focused = appStore((s) => (s.split ? s.split.focused : 0) === pane);
  const isText = doc?.kind === 'text';
  const locked = isText && (doc.readonly || doc.loading === true);

  useLayoutEffect(() => {
    if (!element.current) return;
    setView(editor.mount(element.current, pane));
    return () => editor.unmount(pane);
  }, [pane]);

  useEffect(() => {
    if (!view) return;
    editor.syncPanes();
    if (isText) editor.setReadOnly(locked, pane);
  }, [view, docId, doc?.kind, doc?.readonly, doc?.loading, isText, locked, pane]);

  useEffect(() => {
    if (!view || !focused || !isText) return;
    const frame = requestAnimationFrame(() => {
      if (!editor.takeKeepFocus()) view.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [view, focused, docId, isText]);

  useEffect(() => {
    view?.contentDOM.setAttribute('aria-label', editorLabel(isText ? doc : null, pane));
  }, [view, isText, doc?.name, doc?.readonly, pane, doc]);

  const onContextMenu = (e: ReactMouseEvent) => {
    if (!view || !isText) return;
    const target = e.target as HTMLElement;
    if (!target.closest('.cm-content, .cm-gutters')) return;
    // A press in the gutter has no text position at the pointer's x; the line is found by height.
    const block = view.lineBlockAtHeight(e.clientY - view.documentTop);
    const line = view.state.doc.lineAt(block.from).number;
    const fold = foldTargetAtLine(view.state, line);
    if (!fold) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, target: { line, folded: fold.folded !== null } });
  };

  const closeMenu = useCallback(
    (refocus: boolean) => {
      setMenu(null);
      if (refocus) view?.focus();
    },
    [view],
  );

  const PathBar = pathBar;
  return (
    <div className={`editor-host${isText ? '' : ' no-text'}`} hidden={!visible} data-pane={pane}>
      {PathBar && isText && doc ? <PathBar key={doc.id} docId={doc.id} language={doc.language} /> : null}
      <div ref={element} className="editor-element" onContextMenu={onContextMenu} />
      {view && focused && isText ? <FindBar view={view} /> : null}
      {menu && view ? (
        <EditorContextMenu
          anchor={menu}
          target={menu.target}
          readOnly={view.state.readOnly}
          onClose={closeMenu}
          run={runCommand}
        />
      ) : null}
    </div>
  );
}

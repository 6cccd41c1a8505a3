// The editor area: one or two panes holding the bodies of every kind of tab, and the
// bottom panel below them. Terminal, compare, graph, merge and shortcuts bodies stay
// mounted while their document is open, shown only while theirs is the pane-0
// document, so they keep their state when another tab is shown.

import type { ComponentType, CSSProperties } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { appStore } from '../../core/store';
import { docInPane, type DocKind, type DocumentRecord } from '../../files';
import { view, type FrameViews } from '../services';
import { useAfterFirstFrame } from './afterFirstFrame';
import { SplitDivider } from './SplitDivider';
import { WelcomePage } from './WelcomePage';

type BodyView = 'TerminalTab' | 'CompareView' | 'CommitGraphView' | 'MergeView' | 'ShortcutsEditor';

function KeptBodies({ kind, name, shownId }: { kind: DocKind; name: BodyView; shownId: string | null }) {
  // A shallow list: the frame draws again only when this kind's documents change.
  const docs = appStore(useShallow((s) => s.docs.filter((d) => d.kind === kind)));
  const Body = view(name) as ComponentType<{ doc: DocumentRecord; visible: boolean }> | undefined;
  if (!Body) return null;
  return (
    <>
      {docs.map((doc) => (
        <div key={doc.id} className="pane-layer" hidden={doc.id !== shownId}>
          <Body doc={doc} visible={doc.id === shownId} />
        </div>
      ))}
    </>
  );
}

function focusPaneOnPress(pane: 0 | 1) {
  return () => appStore.getState().focusPane(pane);
}

function PaneZero({ focused }: { focused: boolean }) {
  const shownId = appStore((s) => docInPane(s, 0));
  const shown = appStore((s) => s.docs.find((d) => d.id === shownId));
  const empty = appStore((s) => s.docs.length === 0);
  const EditorHost = view('EditorHost') as FrameViews['EditorHost'] | undefined;
  const LargeFileViewer = view('LargeFileViewer');
  // Behind the welcome screen the editor is drawn just after the first frame.
  const editorDrawn = useAfterFirstFrame() || shown?.kind === 'text';
  return (
    <div className={`editor-stack pane${focused ? ' focused' : ''}`} onMouseDownCapture={focusPaneOnPress(0)}>
      {EditorHost && editorDrawn && (
        <div className="pane-layer" hidden={shown?.kind !== 'text'}>
          <EditorHost pane={0} />
        </div>
      )}
      {LargeFileViewer && shown?.kind === 'big' && (
        <div className="pane-layer" key={`${shown.id}:${shown.bigId}`}>
          <LargeFileViewer doc={shown} />
        </div>
      )}
      <KeptBodies kind="terminal" name="TerminalTab" shownId={shownId} />
      <KeptBodies kind="diff" name="CompareView" shownId={shownId} />
      <KeptBodies kind="graph" name="CommitGraphView" shownId={shownId} />
      <KeptBodies kind="merge" name="MergeView" shownId={shownId} />
      <KeptBodies kind="shortcuts" name="ShortcutsEditor" shownId={shownId} />
      {empty && <WelcomePage />}
    </div>
  );
}

function PaneOne({ focused }: { focused: boolean }) {
  const EditorHost = view('EditorHost');
  return (
    <div className={`editor-stack pane${focused ? ' focused' : ''}`} onMouseDownCapture={focusPaneOnPress(1)}>
      {EditorHost && (
        <div className="pane-layer">
          <EditorHost pane={1} />
        </div>
      )}
    </div>
  );
}

export function EditorArea() {
  const split = appStore((s) => s.split);
  const bottomVisible = appStore((s) => s.bottomVisible);
  const bottomHeight = appStore((s) => s.bottomHeight);
  const BottomPanel = view('BottomPanel');
  const style: CSSProperties | undefined = split
    ? { gridTemplateColumns: `minmax(0, ${split.ratio}fr) auto minmax(0, ${1 - split.ratio}fr)` }
    : undefined;
  return (
    <main className="editor-area">
      <div className={`editor-panes${split ? ' split' : ''}`} style={style}>
        <PaneZero focused={split?.focused === 0} />
        {split && (
          <>
            <SplitDivider />
            <PaneOne focused={split.focused === 1} />
          </>
        )}
      </div>
      {bottomVisible && BottomPanel && (
        <div className="bottom-slot" style={{ height: bottomHeight }}>
          <BottomPanel />
        </div>
      )}
    </main>
  );
}

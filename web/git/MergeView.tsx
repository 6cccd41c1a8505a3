// The body of a merge tab: a toolbar (conflicts left, previous and next, the Base
// toggle, Cancel and Complete Merge), the note on which side is which, the Current
// (Base) and Incoming panes side by side, and the editable Result below them. The
// panes keep each other's conflicts level while any of them scrolls.

import { EditorState, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { Check, ChevronDown, ChevronUp, Layers, X } from 'lucide-react';
import { useEffect, useMemo, useRef } from 'react';
import { displayKeys, getCommand, runCommand } from '../app/commands';
import { appStore } from '../core/store';
import type { DocumentRecord } from '../files';
import { buildEditorExtensions, conflictSideLabel, editor, languageForPath, settingsReconfigureEffects } from '../editor';
import {
  acceptInMerge,
  acceptTip,
  attachResult,
  detachResult,
  mergeSession,
  resetMergeConflict,
  resultLineRanges,
  resultStart,
  revealConflict,
  syncMerge,
  toggleMergeBase,
  useMerge,
} from './merge';
import { resultPaneExtension, setSideStates, sidePaneExtension, type PaneKind } from './mergeDecorations';
import { conflictsLeftText, mapPaneLine, type LineRange } from './mergeModel';
import { regionsField } from './mergeRegions';
import { conflictSidesNote, repoOf } from './store';
import './merge.css';

const SNIFF_CHARS = 200;
// A pane moved to follow another ignores its own scroll events this long.
export const FOLLOW_QUIET_MS = 120;

function withKeys(text: string, id: string): string {
  const keys = getCommand(id)?.keys;
  return keys ? `${text} (${displayKeys(keys)})` : text;
}

interface Pane {
  view: EditorView;
  ranges: () => readonly LineRange[];
  quietUntil: number;
}

/** Keeps the panes' top lines facing each other while one of them scrolls. */
function syncScrolling(panes: Pane[]): () => void {
  const topLine = (view: EditorView) => {
    const block = view.lineBlockAtHeight(view.scrollDOM.scrollTop);
    return view.state.doc.lineAt(block.from).number - 1;
  };
  const follow = (source: Pane) => {
    if (performance.now() < source.quietUntil) return;
    const line = topLine(source.view);
    for (const pane of panes) {
      if (pane === source) continue;
      const target = Math.max(0, Math.min(mapPaneLine(source.ranges(), pane.ranges(), line), pane.view.state.doc.lines - 1));
      const top = pane.view.lineBlockAt(pane.view.state.doc.line(target + 1).from).top;
      if (Math.abs(pane.view.scrollDOM.scrollTop - top) <= 1) continue;
      pane.quietUntil = performance.now() + FOLLOW_QUIET_MS;
      pane.view.scrollDOM.scrollTop = top;
    }
  };
  const removers = panes.map((pane) => {
    const listener = () => follow(pane);
    pane.view.scrollDOM.addEventListener('scroll', listener, { passive: true });
    return () => pane.view.scrollDOM.removeEventListener('scroll', listener);
  });
  return () => removers.forEach((r) => r());
}

function useMergeEditors(tabId: string, showBase: boolean, hosts: Record<PaneKind | 'result', HTMLDivElement | null>) {
  const views = useRef<EditorView[]>([]);
  const result = useRef<EditorView | null>(null);

  useEffect(() => {
    const session = mergeSession(tabId);
    const start = resultStart(tabId);
    if (!session || !start) return;
    let cancelled = false;
    let teardown: (() => void) | null = null;
    const model = session.model;
    void languageForPath(session.path, start.text.slice(0, SNIFF_CHARS))
      .load()
      .catch(() => null)
      .then((support) => {
        if (cancelled || !mergeSession(tabId)) return;
        const settings = appStore.getState().settings;
        const language: Extension = support ?? [];
        const operation = () => repoOf(session.path)?.operation ?? null;
        const readOnly = [EditorState.readOnly.of(true), EditorView.editable.of(false)];
        const side = (kind: PaneKind, doc: string, host: HTMLDivElement) =>
          new EditorView({
            parent: host,
            state: EditorState.create({
              doc,
              extensions: buildEditorExtensions(settings, [
                language,
                readOnly,
                sidePaneExtension({
                  kind,
                  model,
                  states: useMerge.getState().tabs[tabId]?.states ?? [],
                  accept: (index, choice) => acceptInMerge(tabId, index, choice),
                  tip: (choice, index) => acceptTip(choice, model, index, operation()),
                }),
              ]),
            }),
          });
        const panes: Pane[] = [];
        const built: EditorView[] = [];
        const addSide = (kind: PaneKind, doc: string | null, ranges: LineRange[]) => {
          const host = hosts[kind];
          if (!host || doc === null) return;
          const view = side(kind, doc, host);
          built.push(view);
          panes.push({ view, ranges: () => ranges, quietUntil: 0 });
        };
        addSide('current', model.current, model.conflicts.map((c) => c.inCurrent));
        if (showBase) addSide('base', model.base, model.conflicts.map((c) => c.inBase));
        addSide('incoming', model.incoming, model.conflicts.map((c) => c.inIncoming));

        const marks = resultPaneExtension({ model, reset: (index) => resetMergeConflict(tabId, index) });
        const resultHost = hosts.result;
        if (!resultHost) return;
        const resultView = new EditorView({
          parent: resultHost,
          state: EditorState.create({
            doc: start.text,
            extensions: buildEditorExtensions(settings, [
              language,
              regionsField.init(() => start.regions),
              marks.extension,
              EditorView.updateListener.of((update) => {
                if (update.docChanged || update.startState.field(regionsField) !== update.state.field(regionsField)) syncMerge(tabId);
              }),
            ]),
          }),
        });
        built.push(resultView);
        panes.push({ view: resultView, ranges: () => resultLineRanges(resultView), quietUntil: 0 });
        attachResult(tabId, resultView, (index) => revealConflict(resultView, index), () => resultView.state.field(marks.field).states);
        syncMerge(tabId);
        const stopScrolling = syncScrolling(panes);
        // The side panes follow the states the Result's regions are in.
        const stopStates = useMerge.subscribe((s, old) => {
          const states = s.tabs[tabId]?.states;
          if (!states || states === old.tabs[tabId]?.states) return;
          for (const view of built) if (view !== resultView) view.dispatch({ effects: setSideStates.of(states) });
        });
        views.current = built;
        result.current = resultView;
        teardown = () => {
          stopStates();
          stopScrolling();
          detachResult(tabId);
          for (const view of built) view.destroy();
          views.current = [];
          result.current = null;
        };
      });
    return () => {
      cancelled = true;
      teardown?.();
    };
    // The hosts are stable elements of this component.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabId, showBase]);

  useEffect(
    () =>
      appStore.subscribe((s, old) => {
        if (s.settings === old.settings) return;
        for (const view of views.current) view.dispatch({ effects: settingsReconfigureEffects(s.settings) });
      }),
    [],
  );
  return result;
}

function PaneHeader({ title, tip }: { title: string; tip: string }) {
  return (
    <div className="merge-pane-header" title={tip}>
      {title}
    </div>
  );
}

export function MergeView({ doc, visible }: { doc: DocumentRecord; visible: boolean }) {
  const tabId = doc.id;
  const tab = useMerge((s) => s.tabs[tabId]);
  const path = doc.merge?.path ?? null;
  const repos = appStore((s) => s.git.repos);
  const repo = useMemo(() => (repos && path ? repoOf(path) : null), [repos, path]);
  const hosts = useRef<Record<PaneKind | 'result', HTMLDivElement | null>>({ current: null, incoming: null, base: null, result: null });
  const showBase = tab?.showBase ?? false;
  const result = useMergeEditors(tabId, showBase, hosts.current);

  useEffect(() => editor.registerFocus(tabId, () => result.current?.focus()), [tabId, result]);
  useEffect(() => {
    if (!visible) return;
    const frame = requestAnimationFrame(() => {
      const view = result.current;
      if (!view) return;
      view.requestMeasure();
      if (!editor.takeKeepFocus()) view.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [visible, result]);

  const session = mergeSession(tabId);
  if (!session || !tab) return null;
  const model = session.model;
  const first = model.conflicts[0];
  const operation = repo?.operation ?? null;
  const note = conflictSidesNote(repo);
  const columns = showBase && model.base !== null ? 3 : 2;
  const host = (kind: PaneKind | 'result') => (el: HTMLDivElement | null) => {
    hosts.current[kind] = el;
  };
  const press = (id: string) => (e: React.MouseEvent) => {
    e.preventDefault();
    void runCommand(id);
  };

  return (
    <div className="merge-view" hidden={!visible}>
      <div className="merge-toolbar" role="toolbar" aria-label="Merge">
        <span className={`merge-count${tab.left === 0 ? ' done' : ''}`} aria-live="polite">
          {conflictsLeftText(tab.left)}
        </span>
        <button className="icon-btn" title={withKeys('Previous conflict', 'git.prevConflict')} aria-label="Previous conflict" onMouseDown={press('git.prevConflict')}>
          <ChevronUp size={16} />
        </button>
        <button className="icon-btn" title={withKeys('Next conflict', 'git.nextConflict')} aria-label="Next conflict" onMouseDown={press('git.nextConflict')}>
          <ChevronDown size={16} />
        </button>
        {model.base !== null && (
          <button
            className={`btn merge-base-toggle${showBase ? ' on' : ''}`}
            aria-pressed={showBase}
            title="Show the common ancestor's lines of each conflict between Current and Incoming"
            onClick={() => toggleMergeBase(tabId)}
          >
            <Layers size={14} aria-hidden="true" />
            Base
          </button>
        )}
        <span className="merge-spacer" />
        <button className="btn merge-cancel" title="Close the merge view and leave the file as it is" onClick={() => void runCommand('git.cancelMergeView')}>
          <X size={14} aria-hidden="true" />
          Cancel
        </button>
        <button
          className="btn btn-primary merge-complete"
          title={withKeys('Save the Result into the file and mark it resolved', 'file.save')}
          onClick={() => void runCommand('git.completeMergeView')}
        >
          <Check size={14} aria-hidden="true" />
          Complete Merge
        </button>
      </div>
      {note && <div className="merge-note">{note}</div>}
      <div className="merge-sides" style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        <div className="merge-pane merge-pane-current">
          <PaneHeader title={conflictSideLabel('current', first?.currentLabel ?? '')} tip={acceptTip('current', model, 0, operation)} />
          <div className="merge-editor" ref={host('current')} />
        </div>
        {showBase && model.base !== null && (
          <div className="merge-pane merge-pane-base">
            <PaneHeader title="Base" tip="The common ancestor: what both sides started from" />
            <div className="merge-editor" ref={host('base')} />
          </div>
        )}
        <div className="merge-pane merge-pane-incoming">
          <PaneHeader title={conflictSideLabel('incoming', first?.incomingLabel ?? '')} tip={acceptTip('incoming', model, 0, operation)} />
          <div className="merge-editor" ref={host('incoming')} />
        </div>
      </div>
      <div className="merge-pane merge-pane-result">
        <PaneHeader title="Result" tip="What the file will hold after Complete Merge. Type here like in any editor." />
        <div className="merge-editor" ref={host('result')} />
      </div>
    </div>
  );
}

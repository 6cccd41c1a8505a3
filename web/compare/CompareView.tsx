// The body of a compare tab: a toolbar with the two labels, the change count and the
// actions, above CodeMirror's merge view (two editors side by side) or one editor
// with the removed lines shown inline. The editors are rebuilt whenever the layout,
// the folding or the sides change; edits and the place in the text survive that.

import { MergeView, unifiedMergeView } from '@codemirror/merge';
import { EditorState, Prec, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import {
  ArrowDown,
  ArrowLeftRight,
  ArrowRight,
  ArrowUp,
  Columns2,
  FoldVertical,
  RefreshCw,
  Rows2,
  Save,
  UnfoldVertical,
} from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { appStore } from '../core/store';
import type { DocumentRecord } from '../files';
import { buildEditorExtensions, editor, languageForPath, settingsReconfigureEffects } from '../editor';
import { changeCounter, countText, type ChangeCount } from './counter';
import { compareExtras } from './extras';
import { restorePlace, viewPlace, type ViewPlace } from './place';
import {
  captureSideTexts,
  changeViews,
  diffOf,
  diffViews,
  markSideEdited,
  patchDiff,
  reloadDiff,
  saveDiff,
  stepChange,
  swapDiff,
  useDiff,
  type SideName,
} from './session';
import type { DiffSide } from './sides';
import './compare.css';

export const DIFF_TIMEOUT_MS = 3_000;
export const COLLAPSE = { margin: 3, minSize: 6 };
const SNIFF_CHARS = 200;

interface Built {
  destroy: () => void;
  nav: EditorView;
  scroller: HTMLElement;
  views: EditorView[];
}

function SideLabel({ side }: { side: DiffSide }) {
  return (
    <span className="compare-side" title={side.path ?? side.label}>
      <span className="compare-label">{side.label}</span>
      {!side.editable && <span className="compare-tag">read-only</span>}
      {side.dirty && <span className="compare-tag edited">edited</span>}
    </span>
  );
}

export function CompareView({ doc, visible }: { doc: DocumentRecord; visible: boolean }) {
  const tabId = doc.id;
  const session = useDiff((s) => s.sessions[tabId]);
  const host = useRef<HTMLDivElement>(null);
  const built = useRef<Built | null>(null);
  const place = useRef<ViewPlace | null>(null);
  const [count, setCount] = useState<ChangeCount>({ index: 0, total: 0 });

  const version = session?.version;
  const inline = session?.inline;
  const collapse = session?.collapse;

  useEffect(() => {
    const parent = host.current;
    const start = diffOf(tabId);
    if (!parent || !start) return;
    let cancelled = false;
    const language = languageForPath(
      start.right.path ?? start.left.path,
      (start.right.text || start.left.text).slice(0, SNIFF_CHARS),
    );
    void language
      .load()
      .catch(() => null)
      .then((support) => {
        const current = diffOf(tabId);
        if (cancelled || !current) return;
        built.current = build(parent, tabId, current, support ?? [], setCount);
        if (place.current) restorePlace(built.current.nav, built.current.scroller, place.current);
        setCount(changeCounter(built.current.nav.state));
      });
    return () => {
      cancelled = true;
      const b = built.current;
      if (!b) return;
      place.current = viewPlace(b.nav, b.scroller);
      captureSideTexts(tabId);
      b.destroy();
      built.current = null;
      diffViews.delete(tabId);
      changeViews.delete(tabId);
    };
  }, [tabId, version, inline, collapse]);

  // Settings changes reach both editors.
  useEffect(
    () =>
      appStore.subscribe((s, old) => {
        if (s.settings === old.settings || !built.current) return;
        for (const view of built.current.views) view.dispatch({ effects: settingsReconfigureEffects(s.settings) });
      }),
    [],
  );

  useEffect(() => editor.registerFocus(tabId, () => built.current?.nav.focus()), [tabId]);

  useEffect(() => {
    if (!visible) return;
    const frame = requestAnimationFrame(() => {
      const nav = built.current?.nav;
      if (!nav) return;
      nav.requestMeasure();
      if (!editor.takeKeepFocus()) nav.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [visible]);

  if (!session) return null;
  const dirty = session.left.dirty || session.right.dirty;
  const none = count.total === 0;
  const Extra = compareExtras().Toolbar;
  return (
    <div className="compare-view" hidden={!visible}>
      <div className="compare-toolbar">
        <div className="compare-sides">
          <SideLabel side={session.left} />
          <ArrowRight size={14} className="compare-arrow" aria-hidden="true" />
          <SideLabel side={session.right} />
        </div>
        <span className="compare-count" aria-live="polite">
          {countText(count)}
        </span>
        <div className="compare-actions">
          {Extra && <Extra tabId={tabId} />}
          <button className="icon-btn" title="Previous change (Shift+F7)" aria-label="Previous change" disabled={none} onClick={() => stepChange(tabId, -1)}>
            <ArrowUp size={16} />
          </button>
          <button className="icon-btn" title="Next change (F7)" aria-label="Next change" disabled={none} onClick={() => stepChange(tabId, 1)}>
            <ArrowDown size={16} />
          </button>
          <div className="segmented compare-layout" role="group" aria-label="Layout">
            <button className={session.inline ? '' : 'on'} title="Side by side" aria-pressed={!session.inline} onClick={() => patchDiff(tabId, () => ({ inline: false }))}>
              <Columns2 size={14} aria-hidden="true" />
              Side by side
            </button>
            <button className={session.inline ? 'on' : ''} title="One editor, removed lines shown inline" aria-pressed={session.inline} onClick={() => patchDiff(tabId, () => ({ inline: true }))}>
              <Rows2 size={14} aria-hidden="true" />
              Inline
            </button>
          </div>
          <button
            className={`icon-btn${session.collapse ? ' on' : ''}`}
            title={session.collapse ? 'Show unchanged lines' : 'Fold unchanged lines'}
            aria-pressed={session.collapse}
            onClick={() => patchDiff(tabId, (s) => ({ collapse: !s.collapse }))}
          >
            {session.collapse ? <UnfoldVertical size={16} /> : <FoldVertical size={16} />}
          </button>
          <button className="icon-btn" title="Swap sides" aria-label="Swap sides" disabled={dirty} onClick={() => swapDiff(tabId)}>
            <ArrowLeftRight size={16} />
          </button>
          <button className="icon-btn" title="Reload the files from disk" aria-label="Reload" disabled={dirty} onClick={() => void reloadDiff(tabId)}>
            <RefreshCw size={16} />
          </button>
          {dirty && (
            <button className="btn btn-primary compare-save" title="Save the edited side (Ctrl+S)" onClick={() => void saveDiff(tabId)}>
              <Save size={14} aria-hidden="true" />
              Save
            </button>
          )}
        </div>
      </div>
      <div className="compare-body" ref={host} />
    </div>
  );
}

function build(
  parent: HTMLElement,
  tabId: string,
  session: NonNullable<ReturnType<typeof diffOf>>,
  language: Extension,
  recount: (count: ChangeCount) => void,
): Built {
  const settings = appStore.getState().settings;
  let nav: EditorView | null = null;
  const extras = (side: DiffSide, which: SideName): Extension => [
    language,
    compareExtras().side?.(tabId, which, session.inline) ?? [],
    side.editable ? [] : Prec.highest(EditorState.readOnly.of(true)),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) markSideEdited(tabId, which);
      if ((update.docChanged || update.selectionSet || update.viewportChanged) && nav) recount(changeCounter(nav.state));
    }),
  ];
  const collapseUnchanged = session.collapse ? COLLAPSE : undefined;
  const diffConfig = { timeout: DIFF_TIMEOUT_MS };

  if (session.inline) {
    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc: session.right.text,
        extensions: [
          buildEditorExtensions(settings, extras(session.right, 'right')),
          unifiedMergeView({
            original: session.left.text,
            mergeControls: false,
            gutter: true,
            highlightChanges: true,
            syntaxHighlightDeletions: true,
            collapseUnchanged,
            diffConfig,
          }),
        ],
      }),
    });
    nav = view;
    diffViews.set(tabId, { right: view });
    changeViews.set(tabId, view);
    return { destroy: () => view.destroy(), nav: view, scroller: view.scrollDOM, views: [view] };
  }

  const revertControls = session.right.editable ? 'a-to-b' : session.left.editable ? 'b-to-a' : undefined;
  const merge = new MergeView({
    parent,
    a: { doc: session.left.text, extensions: buildEditorExtensions(settings, extras(session.left, 'left')) },
    b: { doc: session.right.text, extensions: buildEditorExtensions(settings, extras(session.right, 'right')) },
    revertControls,
    highlightChanges: true,
    gutter: true,
    collapseUnchanged,
    diffConfig,
  });
  nav = merge.b;
  diffViews.set(tabId, { left: merge.a, right: merge.b });
  changeViews.set(tabId, merge.b);
  return { destroy: () => merge.destroy(), nav: merge.b, scroller: merge.dom, views: [merge.a, merge.b] };
}

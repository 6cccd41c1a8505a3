// The large-file find bar's state and actions: the query and its results (kept by the
// viewer across remounts), stepping through the matches into the line list, Find All and
// Replace All through the back end, and the viewer's find requests, Escape and edits.

import { useEffect, useRef, useState } from 'react';
import { ask } from '../../core/dialogs';
import { appStore } from '../../core/store';
import type { DocumentRecord } from '../../files';
import { big, type BigMatch } from '../api';
import type { BigViewerController } from '../controller';
import { timeBigOperation } from '../timing';
import { lineRange } from './matchColumns';
import {
  findTimingLabel,
  queryFromSelection,
  replacedMessage,
  replaceQuery,
  replaceTimingLabel,
  restoredFind,
  searchQuery,
  stepped,
  withoutResults,
  withResults,
  type BigFindState,
} from './findState';

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

/** The browser's selection when it lies within one row of this viewer's line list. */
function selectionInOneRow(root: HTMLElement | null): string | null {
  const selection = window.getSelection();
  if (!root || !selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const rowOf = (node: Node | null) => (node instanceof Element ? node : node?.parentElement)?.closest('.big-row');
  const row = rowOf(selection.anchorNode);
  const list = row?.closest('.bigview');
  if (!row || row !== rowOf(selection.focusNode) || !list || !list.contains(root)) return null;
  return selection.toString();
}

export interface BigFindOptions {
  doc: DocumentRecord;
  viewer: BigViewerController;
  focusList: () => void;
  /** Replace All changed the document. */
  onReplaced: () => void;
}

export function useBigFind({ doc, viewer, focusList, onReplaced }: BigFindOptions) {
  const [find, setFindLocal] = useState<BigFindState>(() => restoredFind(viewer.findState()));
  const [busy, setBusy] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const queryRef = useRef<HTMLInputElement>(null);
  const findRef = useRef(find);
  const docRef = useRef(doc);
  docRef.current = doc;

  const setFind = (next: BigFindState | ((old: BigFindState) => BigFindState)) => {
    const value = typeof next === 'function' ? next(findRef.current) : next;
    findRef.current = value;
    viewer.setFindState(value);
    setFindLocal(value);
  };

  const jump = (match: BigMatch) => {
    const bigId = docRef.current.bigId;
    if (bigId === undefined) return;
    const stillCurrent = () => findRef.current.results[findRef.current.current] === match;
    lineRange(bigId, match).then(
      (range) => {
        if (stillCurrent()) viewer.revealLine(match.line + 1, range ? { fromCol: range.start, toCol: range.end } : undefined);
      },
      () => {
        if (stillCurrent()) viewer.revealLine(match.line + 1);
      },
    );
  };

  const dropResults = () => setFind((f) => withoutResults(f));

  const close = () => {
    setFind((f) => withoutResults({ ...f, open: false }));
    focusList();
  };

  const step = (forward: boolean) => {
    const next = stepped(findRef.current, forward);
    if (next === findRef.current) return;
    setFind(next);
    jump(next.results[next.current]!);
  };

  const findAll = async () => {
    const current = findRef.current;
    const bigId = docRef.current.bigId;
    if (current.query === '' || busy || bigId === undefined) return;
    setBusy(true);
    try {
      const result = await timeBigOperation(docRef.current.id, docRef.current.size ?? 0, (r) => findTimingLabel(r.total), () =>
        big.search(bigId, searchQuery(current)),
      );
      const next = withResults(findRef.current, result);
      setFind(next);
      if (next.current >= 0) jump(next.results[0]!);
    } catch (error) {
      setFind((f) => withoutResults(f));
      toast(String(error), 'error');
    } finally {
      setBusy(false);
    }
  };

  const replaceAll = async () => {
    const current = findRef.current;
    const tab = docRef.current;
    const bigId = tab.bigId;
    if (current.query === '' || busy || bigId === undefined) return;
    const yes = await ask(
      'Replace all occurrences?',
      `This rewrites the whole ${tab.name} into a new working copy on disk (the original is untouched until you save). Undo history is reset.`,
      [
        { label: 'Replace All', kind: 'primary', default: true, value: true },
        { label: 'Cancel', cancel: true, value: false },
      ],
      false,
    );
    if (!yes) return;
    setBusy(true);
    try {
      const count = await timeBigOperation(tab.id, tab.size ?? 0, replaceTimingLabel, () =>
        big.replaceAll(bigId, replaceQuery(findRef.current), findRef.current.replacement),
      );
      toast(replacedMessage(count), 'success');
      viewer.refresh();
      dropResults();
      onReplaced();
      const info = await big.info(bigId);
      appStore.getState().updateDoc(tab.id, { bigInfo: info, dirty: info.dirty });
    } catch (error) {
      toast(String(error), 'error');
    } finally {
      setBusy(false);
    }
  };

  const actions = useRef({ step, close, findAll });
  actions.current = { step, close, findAll };

  useEffect(() => {
    const offs = [
      viewer.onFindRequest((request) => {
        if (request.kind === 'next') return actions.current.step(true);
        if (request.kind === 'prev') return actions.current.step(false);
        const seed = queryFromSelection(selectionInOneRow(rootRef.current));
        setFind((f) => ({ ...f, open: true, replace: request.replace, ...(seed !== null ? { query: seed, searched: false } : {}) }));
        setTimeout(() => {
          queryRef.current?.focus();
          queryRef.current?.select();
        }, 30);
      }),
      viewer.onEscape(() => {
        if (!findRef.current.open) return false;
        actions.current.close();
        return true;
      }),
      viewer.onEdited(() => setFind((f) => withoutResults(f))),
    ];
    return () => offs.forEach((off) => off());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [viewer]);

  // The rows that hold a result are marked in the line list.
  useEffect(() => {
    viewer.setHitLines(find.results.length > 0 ? new Set(find.results.map((m) => m.line + 1)) : null);
  }, [viewer, find.results]);
  useEffect(() => () => viewer.setHitLines(null), [viewer]);

  return { find, setFind, busy, rootRef, queryRef, jump, step, close, findAll, replaceAll };
}

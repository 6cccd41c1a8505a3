// The one parse per text version that the path bar, the panel and the copy commands
// share, and what lies at the cursor: the node and its path, copied as a path or a
// value.

import type { Text } from '@codemirror/state';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { editor } from '../editor';
import {
  formatJsonPath,
  jsonValueText,
  MAX_TREE_CHARS,
  nodeAtOffset,
  nodePath,
  TolerantJsonParser,
  type JsonNode,
  type JsonParseOutcome,
  type PathFormat,
} from './parser';

const cache = new Map<string, { text: Text; outcome: JsonParseOutcome }>();
const TOO_LARGE: JsonParseOutcome = { root: null, error: null, tooLarge: true };

/** The parse cache: one outcome per document and text version. */
export const jsonParseCache = {
  /** The outcome of the document's current text, or null when it has no editor state. */
  lookup(docId: string): JsonParseOutcome | null {
    const state = editor.stateOf(docId);
    if (!state) return null;
    const text = state.doc;
    const hit = cache.get(docId);
    // Texts are immutable objects: the same object is the same text.
    if (hit && hit.text === text) return hit.outcome;
    if (text.length > MAX_TREE_CHARS) return TOO_LARGE;
    const outcome = TolerantJsonParser(text.toString());
    cache.set(docId, { text, outcome });
    return outcome;
  },
  forget(docId: string): void {
    cache.delete(docId);
  },
};

/** The node at the main cursor of the focused view and its path, or null. */
export function jsonAtCursor(docId: string): { node: JsonNode; segments: Array<string | number> } | null {
  const view = editor.view;
  if (!view || editor.currentDocId !== docId) return null;
  const outcome = jsonParseCache.lookup(docId);
  if (!outcome?.root) return null;
  const node = nodeAtOffset(outcome.root, view.state.selection.main.head);
  if (!node) return null;
  return { node, segments: nodePath(node) };
}

function activeTextDocId(): string | null {
  const doc = activeDoc(appStore.getState());
  return doc && doc.kind === 'text' ? doc.id : null;
}

const toast = (message: string, kind: 'info' | 'success' | 'warning' | 'error', ms: number) =>
  appStore.getState().toast(message, kind, ms);

/** Copies the path of the value at the cursor in one notation. */
export function copyPathAtCursor(format: PathFormat): boolean {
  const docId = activeTextDocId();
  if (!docId) return false;
  const at = jsonAtCursor(docId);
  if (!at) {
    toast('Cursor is not inside a JSON value.', 'warning', 3000);
    return false;
  }
  const path = formatJsonPath(at.segments, format);
  void writeText(path).catch(() => undefined);
  if (format === 'pointer' && at.segments.length === 0) toast('Copied root pointer: "" (empty string)', 'success', 2200);
  else toast(`Copied path: ${path}`, 'success', 2200);
  return true;
}

/** A value's text in one line for a message: blanks folded, at most 60 characters. */
export function valuePreview(value: string): string {
  const flat = value.replace(/\s+/g, ' ').trim();
  return flat.length > 60 ? flat.slice(0, 57) + '…' : flat;
}

/** Copies the value at the cursor. */
export function copyValueAtCursor(): boolean {
  const docId = activeTextDocId();
  if (!docId) return false;
  const at = jsonAtCursor(docId);
  if (!at) {
    toast('Cursor is not inside a JSON value.', 'warning', 3000);
    return false;
  }
  const value = jsonValueText(editor.textOf(docId), at.node);
  void writeText(value).catch(() => undefined);
  toast(`Copied value: ${valuePreview(value)}`, 'success', 1800);
  return true;
}

// The find and replace bar over the focused pane. It drives CodeMirror's search
// state (whose own panel stays hidden): the store's `findBar` holds the fields,
// and while the bar is open every change of them, of the text or of the
// selection recounts the matches (useFindBarSync.ts). What the bar does is in
// findBarActions.ts, its keys in findBarKeys.ts.

import { useRef } from 'react';
import type { EditorView } from '@codemirror/view';
import { appStore } from '../core/store';
import { onBarKeyDown } from './findBarKeys';
import { FindRow } from './FindRow';
import { ReplaceRow } from './ReplaceRow';
import { useFindBarSync } from './useFindBarSync';

/** The bar for the focused pane's view. */
export function FindBar({ view }: { view: EditorView }) {
  const fields = appStore((s) => s.findBar);
  const queryRef = useRef<HTMLTextAreaElement>(null);
  const replaceRef = useRef<HTMLTextAreaElement>(null);
  useFindBarSync(view, fields, { query: queryRef, replace: replaceRef });

  if (!fields.open) return null;
  return (
    <div className="find-bar" role="search" aria-label="Find and replace" onKeyDown={onBarKeyDown}>
      <FindRow view={view} fields={fields} queryRef={queryRef} />
      {fields.replace ? <ReplaceRow view={view} fields={fields} replaceRef={replaceRef} /> : null}
    </div>
  );
}

// The find bar's second row, while replace is shown: the replace field with its
// history and Preserve Case, and the two replace buttons.

import { useRef, type RefObject } from 'react';
import { Replace, ReplaceAll } from 'lucide-react';
import type { EditorView } from '@codemirror/view';
import { preserveCaseToggle, QueryField, QueryOptions } from '../app/ui/QueryField';
import { replaceEvery, replaceOne, setBar } from './findBarActions';
import { onReplaceKeyDown } from './findBarKeys';
import { HistoryMenu } from './HistoryMenu';
import { rowsOf } from './queryRows';
import type { FindBarState } from './state';

interface ReplaceRowProps {
  view: EditorView;
  fields: FindBarState;
  replaceRef: RefObject<HTMLTextAreaElement | null>;
}

export function ReplaceRow({ view, fields, replaceRef }: ReplaceRowProps) {
  const wrap = useRef<HTMLDivElement>(null);
  const empty = fields.query === '';
  return (
    <div className="find-row">
      <span className="find-expand-space" />
      <QueryField
        frameRef={wrap}
        history="keys"
        clear={{
          label: 'Clear replace',
          shown: fields.replaceText !== '',
          onClear: () => {
            setBar({ replaceText: '' });
            replaceRef.current?.focus();
          },
        }}
        tools={
          <>
            <HistoryMenu kind="replace" anchor={wrap} field={replaceRef} onPick={(replaceText) => setBar({ replaceText })} />
            <QueryOptions own={[preserveCaseToggle(fields.preserveCase, () => setBar({ preserveCase: !fields.preserveCase }), { key: 'Alt+P' })]} />
          </>
        }
      >
        <textarea
          ref={replaceRef}
          className="find-input"
          rows={rowsOf(fields.replaceText)}
          placeholder={fields.regex ? 'Replace ($1, $&)' : 'Replace'}
          aria-label="Replace"
          spellCheck={false}
          value={fields.replaceText}
          onChange={(e) => setBar({ replaceText: e.target.value })}
          onKeyDown={(e) => onReplaceKeyDown(view, e)}
        />
      </QueryField>
      <button type="button" className="icon-btn xs" title="Replace (Enter)" aria-label="Replace" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => replaceOne(view)}>
        <Replace size={14} aria-hidden="true" />
      </button>
      <button type="button" className="icon-btn xs" title="Replace All (Ctrl+Alt+Enter)" aria-label="Replace All" disabled={empty} onMouseDown={(e) => e.preventDefault()} onClick={() => replaceEvery(view)}>
        <ReplaceAll size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

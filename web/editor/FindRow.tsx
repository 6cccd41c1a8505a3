// The find bar's first row: the replace expander, the find field with its
// history and options, the count, and the buttons to step and close.

import { useRef, type RefObject } from 'react';
import { TextSelect } from 'lucide-react';
import type { EditorView } from '@codemirror/view';
import { FindSteps, QueryField, QueryOptions, ReplaceExpander } from '../app/ui/QueryField';
import { closeFindBar, setBar, stepMatch, toggleFindInSelection } from './findBarActions';
import { onQueryKeyDown } from './findBarKeys';
import { countText, queryInvalid } from './findQuery';
import { HistoryMenu } from './HistoryMenu';
import { rowsOf } from './queryRows';
import type { FindBarState } from './state';

const FIND_BAR_TEXTS = {
  caseSensitive: { title: 'Match Case (Alt+C)', label: 'Match Case' },
  wholeWord: { title: 'Match Whole Word (Alt+W)', label: 'Match Whole Word' },
  regex: { title: 'Use Regular Expression (Alt+R)', label: 'Use Regular Expression' },
} as const;

interface FindRowProps {
  view: EditorView;
  fields: FindBarState;
  queryRef: RefObject<HTMLTextAreaElement | null>;
}

export function FindRow({ view, fields, queryRef }: FindRowProps) {
  const wrap = useRef<HTMLDivElement>(null);
  const invalid = queryInvalid(fields);
  const empty = fields.query === '';
  const count = countText(fields.count, invalid);
  return (
    <div className="find-row">
      <ReplaceExpander
        open={fields.replace}
        titles={{ show: 'Show replace (Ctrl+H)', hide: 'Hide replace' }}
        showLabel="Show replace"
        onToggle={() => setBar({ replace: !fields.replace })}
      />
      <QueryField
        frameRef={wrap}
        invalid={invalid}
        history="keys"
        clear={{
          label: 'Clear find',
          shown: !empty,
          onClear: () => {
            setBar({ query: '' });
            queryRef.current?.focus();
          },
        }}
        tools={
          <>
            <HistoryMenu kind="find" anchor={wrap} field={queryRef} onPick={(query) => setBar({ query })} />
            <QueryOptions
              match={{
                on: { caseSensitive: fields.caseSensitive, wholeWord: fields.wholeWord, regex: fields.regex },
                texts: FIND_BAR_TEXTS,
                onToggle: (option) => setBar({ [option]: !fields[option] }),
              }}
              own={[
                {
                  on: fields.inSelection,
                  title: 'Find in Selection (Alt+L)\nWith nothing selected: the cursor\'s line',
                  label: 'Find in Selection',
                  icon: TextSelect,
                  onToggle: () => toggleFindInSelection(view),
                },
              ]}
            />
          </>
        }
      >
        <textarea
          ref={queryRef}
          className="find-input"
          rows={rowsOf(fields.query)}
          placeholder="Find (Ctrl+Enter: newline)"
          aria-label="Find"
          aria-invalid={invalid}
          spellCheck={false}
          value={fields.query}
          onChange={(e) => setBar({ query: e.target.value })}
          onKeyDown={(e) => onQueryKeyDown(view, e)}
        />
      </QueryField>
      <span className={`find-count${fields.count?.total === 0 && !invalid ? ' none' : ''}${invalid ? ' invalid' : ''}`} aria-live="polite">
        {count}
      </span>
      <FindSteps
        previous={{ title: 'Previous Match (Shift+Enter)', label: 'Previous Match' }}
        next={{ title: 'Next Match (Enter)', label: 'Next Match' }}
        disabled={empty}
        onStep={(forward) => stepMatch(view, forward)}
        close={{ title: 'Close (Escape)', label: 'Close', onClose: closeFindBar }}
      />
    </div>
  );
}

// The large-file find bar: lists every match of the query in the whole document,
// steps through them into the line list, and replaces all of them after asking.

import type { KeyboardEvent as ReactKeyboardEvent } from 'react';
import { WrapText } from 'lucide-react';
import type { BigMatch } from '../api';
import { FindSteps, preserveCaseToggle, QueryField, QueryOptions, ReplaceExpander } from '../../app/ui/QueryField';
import { previewRange } from './matchColumns';
import { bigMatchToggles, findCountText, RESULTS_SHOWN } from './findState';
import { useBigFind, type BigFindOptions } from './useBigFind';

const grouped = new Intl.NumberFormat();

function Preview({ match }: { match: BigMatch }) {
  const range = previewRange(match);
  const text = match.preview;
  if (!range) return <span className="big-find-preview">{text}</span>;
  return (
    <span className="big-find-preview">
      {text.slice(0, range.start)}
      <mark className="hl">{text.slice(range.start, range.end)}</mark>
      {text.slice(range.end)}
    </span>
  );
}

/** The document, its viewer, and what to do on leaving the bar or after Replace All. */
export type BigFindBarProps = BigFindOptions;

export function BigFindBar({ doc, viewer, focusList, onReplaced }: BigFindBarProps) {
  const { find, setFind, busy, rootRef, queryRef, jump, step, close, findAll, replaceAll } = useBigFind({ doc, viewer, focusList, onReplaced });

  if (!find.open) return <div ref={rootRef} hidden />;

  const indexing = doc.bigInfo ? !doc.bigInfo.indexed : true;
  const noQuery = find.query === '';
  const onQueryKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void findAll();
    } else if (e.key === 'F3') {
      e.preventDefault();
      step(!e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };
  const shown = find.results.slice(0, RESULTS_SHOWN);

  return (
    <div ref={rootRef} className="find-bar big-find" role="search" aria-label="Find in large file">
      <div className="find-row">
        <ReplaceExpander
          open={find.replace}
          titles={{ show: 'Show Replace', hide: 'Hide Replace' }}
          onToggle={() => setFind((f) => ({ ...f, replace: !f.replace }))}
        />
        <QueryField
          tools={
            <QueryOptions
              iconSize={14}
              match={bigMatchToggles(find, (key) => setFind((f) => ({ ...f, [key]: !f[key] })))}
              own={[
                {
                  on: find.regex && find.dotAll,
                  title: 'Dot Matches Newline (regex)',
                  disabled: !find.regex,
                  icon: WrapText,
                  onToggle: () => setFind((f) => ({ ...f, dotAll: !f.dotAll })),
                },
              ]}
            />
          }
          input={{
            inputRef: queryRef,
            label: 'Find in large file',
            placeholder: 'Find in large file (Enter)',
            value: find.query,
            onValue: (query) => setFind((f) => ({ ...f, query, searched: false })),
            onKeyDown: onQueryKeyDown,
          }}
        />
        <span className={`find-count${find.searched && find.results.length === 0 && !busy ? ' none' : ''}`} aria-live="polite">
          {findCountText(find, busy)}
        </span>
        <button type="button" className="big-button big-find-all" disabled={noQuery || busy} onClick={() => void findAll()}>
          Find All
        </button>
        <FindSteps
          previous={{ title: 'Previous (Shift+F3)' }}
          next={{ title: 'Next (F3)' }}
          disabled={find.results.length === 0}
          onStep={step}
          close={{ title: 'Close (Esc)', onClose: close }}
        />
      </div>
      {find.replace && (
        <div className="find-row">
          <span className="find-expand-space" />
          <QueryField
            tools={
              <QueryOptions
                iconSize={14}
                own={[preserveCaseToggle(find.keepCase ?? false, () => setFind((f) => ({ ...f, keepCase: !(f.keepCase ?? false) })))]}
              />
            }
          >
            <input
              className="find-input"
              placeholder="Replace ($1 groups with regex)"
              aria-label="Replace"
              spellCheck={false}
              value={find.replacement}
              onChange={(e) => {
                const replacement = e.target.value;
                setFind((f) => ({ ...f, replacement }));
              }}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.preventDefault();
                  e.stopPropagation();
                  close();
                }
              }}
            />
          </QueryField>
          <button
            type="button"
            className="big-button big-replace-all"
            title="Replace all occurrences in the file"
            disabled={noQuery || busy || indexing}
            onClick={() => void replaceAll()}
          >
            Replace All
          </button>
        </div>
      )}
      {shown.length > 0 && (
        <ul className="big-find-results" aria-label="Results">
          {shown.map((match, k) => (
            <li
              key={k}
              className={k === find.current ? 'active' : undefined}
              aria-current={k === find.current}
              onClick={() => {
                setFind((f) => ({ ...f, current: k }));
                jump(match);
              }}
            >
              <span className="big-find-ln">{grouped.format(match.line + 1)}</span>
              <Preview match={match} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

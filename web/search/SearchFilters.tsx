// The Search panel's filters: include and exclude patterns, .gitignore, dot matches
// newline and the most matches. The typed texts live in the panel (useFilterTexts), so
// that hiding the filters keeps them as typed.

import { useEffect, useState } from 'react';
import { appStore } from '../core/store';
import type { SearchQuery } from './api';
import { parseMaxResults, splitGlobs } from './query';
import type { SearchState } from './state';

function setQuery(p: Partial<SearchState['query']>): void {
  const s = appStore.getState().search;
  appStore.getState().setSearch({ query: { ...s.query, ...p } });
}

/** The filter fields' texts as typed; a change of the query from elsewhere rewrites them. */
export function useFilterTexts(q: SearchQuery) {
  const [includeText, setIncludeText] = useState(q.include.join(', '));
  const [excludeText, setExcludeText] = useState(q.exclude.join(', '));
  const [maxText, setMaxText] = useState(String(q.maxResults));
  useEffect(() => setIncludeText(q.include.join(', ')), [q.include]);
  useEffect(() => setExcludeText(q.exclude.join(', ')), [q.exclude]);
  return { includeText, setIncludeText, excludeText, setExcludeText, maxText, setMaxText };
}

export type FilterTexts = ReturnType<typeof useFilterTexts>;

export function SearchFilters({ q, inFolders, texts }: { q: SearchQuery; inFolders: boolean; texts: FilterTexts }) {
  const { includeText, setIncludeText, excludeText, setExcludeText, maxText, setMaxText } = texts;
  return (
    <div className="search-filters">
      {inFolders ? (
        <>
          <input
            className="input search-include"
            placeholder="Include: *.json, src/**"
            aria-label="Files to include"
            value={includeText}
            onChange={(e) => {
              setIncludeText(e.target.value);
              setQuery({ include: splitGlobs(e.target.value) });
            }}
          />
          <input
            className="input search-exclude"
            placeholder="Exclude: *.min.js, dist/**"
            aria-label="Files to exclude"
            value={excludeText}
            onChange={(e) => {
              setExcludeText(e.target.value);
              setQuery({ exclude: splitGlobs(e.target.value) });
            }}
          />
        </>
      ) : (
        <div className="search-note">Include / exclude patterns and .gitignore apply when searching a folder.</div>
      )}
      <div className="search-checks">
        {inFolders ? (
          <label title="Skip files ignored by .gitignore / .ignore">
            <input type="checkbox" checked={q.respectGitignore} onChange={() => setQuery({ respectGitignore: !q.respectGitignore })} /> Use .gitignore
          </label>
        ) : null}
        <label title="Let . match newlines so a regex can span lines">
          <input type="checkbox" checked={q.dotAll} onChange={() => setQuery({ dotAll: !q.dotAll })} /> Dot matches newline
        </label>
        <label title="Stop after this many matches">
          Max
          <input
            className="input search-max"
            type="number"
            min={1}
            max={1000000}
            step={1000}
            value={maxText}
            onChange={(e) => {
              setMaxText(e.target.value);
              const n = parseMaxResults(e.target.value);
              if (n !== null) setQuery({ maxResults: n });
            }}
            onBlur={() => setMaxText(String(appStore.getState().search.query.maxResults))}
          />
        </label>
      </div>
    </div>
  );
}

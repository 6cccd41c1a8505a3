// The large-file find bar's state and the rules on it: the query record sent to
// the back end, stepping through the listed results, and the texts the bar and
// the status bar's timing show. Kept with the tab's view place, so it survives
// tab switches.

import type { MatchToggleSet } from '../../app/ui/QueryField';
import { countText } from '../../files';
import type { BigMatch, BigSearchArgs, BigSearchResult } from '../api';

/** The option toggles' words in the large-file find bar and the line filter. */
export const MATCH_TEXTS = {
  caseSensitive: { title: 'Match Case' },
  wholeWord: { title: 'Whole Word' },
  regex: { title: 'Regular Expression' },
} as const;

/** The large-file query's key of each option. */
export const MATCH_KEYS = { caseSensitive: 'cs', wholeWord: 'word', regex: 'regex' } as const;

/** A large-file query's option, by its key in the query record. */
export type BigMatchKey = (typeof MATCH_KEYS)[keyof typeof MATCH_KEYS];

/** A large-file query's three options as a field's toggles; `flip` switches one by its key. */
export function bigMatchToggles(query: Readonly<Record<BigMatchKey, boolean>>, flip: (key: BigMatchKey) => void): MatchToggleSet {
  return {
    on: { caseSensitive: query.cs, wholeWord: query.word, regex: query.regex },
    texts: MATCH_TEXTS,
    onToggle: (option) => flip(MATCH_KEYS[option]),
  };
}

/** Matches the back end lists for one search. */
export const FIND_MAX_RESULTS = 20_000;
/** Results drawn in the results list. */
export const RESULTS_SHOWN = 2_000;
/** The back end stops counting past this many matches. */
export const COUNT_CAP = 5_000_000;

export interface BigFindState {
  open: boolean;
  replace: boolean;
  query: string;
  replacement: string;
  regex: boolean;
  cs: boolean;
  word: boolean;
  dotAll: boolean;
  keepCase?: boolean;
  results: BigMatch[];
  total: number;
  truncated: boolean;
  current: number;
  searched: boolean;
}

export const CLOSED_FIND: BigFindState = {
  open: false,
  replace: false,
  query: '',
  replacement: '',
  regex: false,
  cs: false,
  word: false,
  dotAll: false,
  results: [],
  total: 0,
  truncated: false,
  current: -1,
  searched: false,
};

/** A find state read back from a stored view place, whatever was kept there. */
export function restoredFind(stored: unknown): BigFindState {
  if (!stored || typeof stored !== 'object') return CLOSED_FIND;
  return { ...CLOSED_FIND, ...(stored as Partial<BigFindState>) };
}

/** The query of a search; Dot Matches Newline counts only with Regular Expression. */
export function searchQuery(find: BigFindState): BigSearchArgs {
  return {
    pattern: find.query,
    isRegex: find.regex,
    caseSensitive: find.cs,
    wholeWord: find.word,
    dotAll: find.regex && find.dotAll,
    maxResults: FIND_MAX_RESULTS,
  };
}

/** The query of Replace All: the search's, with Preserve Case. */
export function replaceQuery(find: BigFindState): BigSearchArgs {
  return { ...searchQuery(find), preserveCase: find.keepCase ?? false };
}

/** The state after a search answered. */
export function withResults(find: BigFindState, result: BigSearchResult): BigFindState {
  return {
    ...find,
    results: result.matches,
    total: result.total,
    truncated: result.truncated,
    current: result.matches.length > 0 ? 0 : -1,
    searched: true,
  };
}

/** The state without listed results (after an edit, Replace All, a failed search or closing). */
export function withoutResults(find: BigFindState): BigFindState {
  if (find.results.length === 0 && !find.searched && find.current === -1 && find.total === 0) return find;
  return { ...find, results: [], total: 0, truncated: false, current: -1, searched: false };
}

/** The current result one step forward or back, wrapping around; unchanged without results. */
export function stepped(find: BigFindState, forward: boolean): BigFindState {
  const n = find.results.length;
  if (n === 0) return find;
  const from = find.current < 0 ? (forward ? -1 : 0) : find.current;
  return { ...find, current: (from + (forward ? 1 : -1) + n) % n };
}

const numberFormat = new Intl.NumberFormat();

/** What the bar says about the matches. */
export function findCountText(find: BigFindState, busy: boolean): string {
  if (busy) return 'Searching…';
  if (find.results.length > 0) {
    return `${numberFormat.format(find.current + 1)} of ${numberFormat.format(find.total)}${find.truncated ? '+' : ''}`;
  }
  if (find.searched && find.query !== '') return 'No results';
  return '';
}

/** The timing label of a search, "5,000,000+ matches" once the count passes the cap. */
export function findTimingLabel(total: number): string {
  return total > COUNT_CAP ? `Find: ${numberFormat.format(COUNT_CAP)}+ matches` : `Find: ${countText(total, 'match', 'matches')}`;
}

export function replaceTimingLabel(count: number): string {
  return `Replace All: ${countText(count, 'replacement')}`;
}

export function replacedMessage(count: number): string {
  return `Replaced ${numberFormat.format(count)} occurrence${count === 1 ? '' : 's'}`;
}

export function filterTimingLabel(count: number): string {
  return `Filter: ${countText(count, 'line')}`;
}

/**
 * The text the bar starts with: the browser's selection when it lies within one
 * row, holds no line break and is shorter than 500 characters; else null.
 */
export function queryFromSelection(selected: string | null): string | null {
  if (selected === null || selected === '' || selected.length >= 500 || /[\r\n]/.test(selected)) return null;
  return selected;
}

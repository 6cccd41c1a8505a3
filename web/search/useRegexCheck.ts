// The live check of the query: the page's own check of a regular expression at once,
// and, where the page cannot judge the pattern, the back end's check 150 ms after the
// last change (an older answer is dropped).

import { useEffect } from 'react';
import { appStore } from '../core/store';
import { search, type SearchQuery } from './api';
import { setLocal, useSearchLocal } from './local';
import { regexErrorMessage } from './query';
import { pageValidates, queryInvalid, validationKey } from './run';

export const VALIDATE_MS = 150;

/** Whether the query cannot run, and the message that says why (null: none to show). */
export function useRegexCheck(q: SearchQuery): { invalid: boolean; message: string | null } {
  const loc = useSearchLocal();
  const backend = !pageValidates();
  const key = validationKey(q);
  useEffect(() => {
    if (!q.isRegex || q.pattern === '' || !backend) return;
    const timer = setTimeout(() => {
      search
        .validateRegex(q.pattern, { caseSensitive: q.caseSensitive, wholeWord: q.wholeWord, dotAll: q.dotAll })
        .then((answer) => {
          if (validationKey(appStore.getState().search.query) === key) setLocal({ backendError: answer, validatedFor: key });
        })
        .catch(() => setLocal({ backendError: null, validatedFor: key }));
    }, VALIDATE_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, backend]);

  const message = q.isRegex ? (backend && loc.validatedFor === key && loc.backendError ? loc.backendError : regexErrorMessage(q)) : null;
  return { invalid: queryInvalid(), message };
}

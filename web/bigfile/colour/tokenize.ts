// One line's colour tokens for a document's colouring; only the first
// COLOUR_LIMIT_CHARS characters are looked at, the rest is drawn plain.

import { codeTokens } from './codeTokens';
import { iniTokens, yamlTokens } from './configTokens';
import { fieldTokens } from './fieldTokens';
import { jsonTokens } from './jsonTokens';
import type { LineKind } from './kinds';
import { logTokens } from './logTokens';
import { sqlTokens } from './sqlTokens';
import type { Token } from './token';
import { xmlTokens } from './xmlTokens';

export const COLOUR_LIMIT_CHARS = 4_000;

export function tokenizeLine(kind: LineKind, line: string): Token[] {
  const text = line.length > COLOUR_LIMIT_CHARS ? line.slice(0, COLOUR_LIMIT_CHARS) : line;
  switch (kind) {
    case 'json':
      return jsonTokens(text);
    case 'log':
      return logTokens(text);
    case 'csv':
      return fieldTokens(text, ',');
    case 'tsv':
      return fieldTokens(text, '\t');
    case 'xml':
      return xmlTokens(text);
    case 'sql':
      return sqlTokens(text);
    case 'yaml':
      return yamlTokens(text);
    case 'ini':
      return iniTokens(text);
    case 'code':
      return codeTokens(text, false);
    case 'script':
      return codeTokens(text, true);
  }
}

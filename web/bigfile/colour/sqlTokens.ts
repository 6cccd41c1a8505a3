// SQL lines: comments, quoted strings and names, keywords and numbers.

import { identifierEnd, isDigit, isIdentStart, isWordChar, quotedEnd, TokenList, type Token } from './token';

export const SQL_KEYWORDS: ReadonlySet<string> = new Set(
  `select from where insert into values update set delete create table drop alter add column index primary key
  foreign references not null default unique and or in is like between join left right inner outer full cross on
  as group by order having limit offset union all distinct case when then else end begin commit rollback
  transaction exists if replace view trigger procedure function returns return declare int integer bigint
  smallint tinyint varchar char text date datetime timestamp time boolean bool float double decimal numeric real
  blob lock tables unlock engine charset collate auto_increment constraint check with grant revoke use database
  schema`.split(/\s+/),
);

export function sqlTokens(text: string): Token[] {
  const out = new TokenList();
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '-' && text[i + 1] === '-') {
      out.add(i, text.length, 'com');
      break;
    }
    if (c === '/' && text[i + 1] === '*') {
      const close = text.indexOf('*/', i + 2);
      const end = close < 0 ? text.length : close + 2;
      out.add(i, end, 'com');
      i = end;
    } else if (c === "'" || c === '"' || c === '`') {
      const end = quotedEnd(text, i);
      out.add(i, end, c === '`' ? 'key' : 'str');
      i = end;
    } else if (isIdentStart(c)) {
      const end = identifierEnd(text, i);
      const word = text.slice(i, end).toLowerCase();
      if (word === 'null') out.add(i, end, 'bool');
      else if (SQL_KEYWORDS.has(word)) out.add(i, end, 'kw');
      i = end;
    } else if (isDigit(c) && !isWordChar(text[i - 1])) {
      let end = i + 1;
      while (end < text.length && (isDigit(text[end]) || text[end] === '.')) end++;
      out.add(i, end, 'num');
      i = end;
    } else {
      i++;
    }
  }
  return out.tokens;
}

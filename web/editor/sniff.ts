// Guessing a language from the beginning of a text, for documents whose name
// says nothing. The rules run in order and the first that holds wins; they look
// only at the start of the text (after leading blanks), so they stay cheap on
// any size of document.

interface SniffRule {
  name: string;
  test: (text: string) => boolean;
}

const re = (pattern: RegExp) => (text: string) => pattern.test(text);

const SNIFF_RULES: readonly SniffRule[] = [
  { name: 'XML', test: (t) => /^<\?xml/i.test(t) || /^<svg[\s>]/i.test(t) },
  { name: 'HTML', test: (t) => /^<!doctype html/i.test(t) || /^<html[\s>]/i.test(t) },
  { name: 'JavaScript', test: re(/^#!.*\b(node|deno|bun)\b/) },
  { name: 'Python', test: re(/^#!.*\bpython/) },
  { name: 'Shell', test: re(/^#!.*\b(ba|z|da)?sh\b/) },
  { name: 'PHP', test: re(/^<\?php/) },
  { name: 'JSON', test: re(/^(\{\s*("|\}|$)|\[\s*(\{|\[|"|\d|\]|$))/) },
  { name: 'YAML', test: (t) => /^---\s*$/m.test(t.slice(0, 4)) || /^\w[\w-]*:\s+\S/.test(firstLine(t)) },
  { name: 'Rust', test: re(/^(use |fn |pub |impl |mod |#!\[|#\[derive)/) },
  {
    name: 'TypeScript',
    test: (t) =>
      /^(import |export |const |let |function |class )/.test(t) &&
      /:\s*(string|number|boolean|any)\b|interface \w+ \{|<\w+>\(/.test(t),
  },
  { name: 'JavaScript', test: re(/^(import |export |const |let |var |function |class |\/\/|\/\*)/) },
  { name: 'Go', test: re(/^(package |import \(|func )/) },
  { name: 'C++', test: re(/^(#include|#pragma|int main\()/) },
  { name: 'C#', test: re(/^(using System|namespace \w+|public class)/) },
  { name: 'Java', test: re(/^(package [\w.]+;|import java\.)/) },
  { name: 'Python', test: re(/^(def |class |from \w+ import |import \w+$)/m) },
  { name: 'SQL', test: re(/^(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|WITH)\b/i) },
  { name: 'CSS', test: (t) => /^(@import|@media|[.#]?[\w-]+\s*\{)/.test(t) && /[\w-]+\s*:\s*[^;]+;/.test(t) },
  { name: 'Markdown', test: re(/^# |^## /) },
];

function firstLine(text: string): string {
  const end = text.search(/\r\n|\r|\n/);
  return end < 0 ? text : text.slice(0, end);
}

/** The language the text's beginning looks like, or null when no rule holds. */
export function sniffLanguage(text: string): string | null {
  const rest = text.replace(/^\s+/, '');
  if (rest === '') return null;
  for (const rule of SNIFF_RULES) if (rule.test(rest)) return rule.name;
  return null;
}

import { describe, expect, it } from 'vitest';
import {
  formatJsonPath,
  jsonNodeKey,
  jsonNodeSummary,
  jsonValueText,
  looksLikeJson,
  nodeAtOffset,
  nodePath,
  TolerantJsonParser,
  type JsonNode,
  type PathFormat,
} from './parser';
import { breadcrumbLayout, segmentLabel } from './JsonBreadcrumb';
import { expandAllKeys, treeRows } from './TextTree';

function parsed(text: string): JsonNode {
  const outcome = TolerantJsonParser(text);
  if (!outcome.root) throw new Error(`no root: ${JSON.stringify(outcome.error)}`);
  return outcome.root;
}

describe('cursor paths', () => {
  const text = '{"a": [1, 2, {"b-c": null}], "x/y~z": {"ok": true}}';
  const root = parsed(text);
  const at = (needle: string) => nodePath(nodeAtOffset(root, text.indexOf(needle))!);

  it.each<[PathFormat, string, string]>([
    ['dot', 'a[2].b-c', 'x/y~z.ok'],
    ['js', 'a[2]["b-c"]', '["x/y~z"].ok'],
    ['bracket', '["a"][2]["b-c"]', '["x/y~z"]["ok"]'],
    ['jsonpath', "$.a[2]['b-c']", "$['x/y~z'].ok"],
    ['pointer', '/a/2/b-c', '/x~1y~0z/ok'],
  ])('writes %s paths', (format, nullPath, okPath) => {
    expect(formatJsonPath(at('null'), format)).toBe(nullPath);
    expect(formatJsonPath(at('true'), format)).toBe(okPath);
  });

  it('writes the root and awkward names in every notation', () => {
    expect(['dot', 'js', 'bracket', 'jsonpath', 'pointer'].map((f) => formatJsonPath([], f as PathFormat))).toEqual([
      '$',
      '$',
      '$',
      '$',
      '',
    ]);
    const names = ['it\'s "q"', 'é', 0];
    expect(formatJsonPath(names, 'jsonpath')).toBe(`$['it\\'s "q"']['é'][0]`);
    expect(formatJsonPath(names, 'js')).toBe(`["it's \\"q\\""]["é"][0]`);
    expect(formatJsonPath(['$ok', '_1'], 'js')).toBe('$ok._1');
  });

  it('finds the deepest node at an offset, and the container between elements', () => {
    const node = (offset: number) => nodeAtOffset(root, offset);
    expect(node(text.indexOf('2'))?.value).toBe(2);
    expect(node(text.indexOf('"b-c"'))?.key).toBe('b-c'); // on the key: its member
    expect(node(text.indexOf(', 2'))?.value).toBe(1); // just after a value: still that value
    expect(node(text.indexOf(', 2') + 1)?.type).toBe('array'); // between elements: the container
    expect(node(text.length + 5)).toBeNull();
    expect(nodePath(root)).toEqual([]);
  });
});

describe('TolerantJsonParser', () => {
  it.each<[string, string, { offset: number; reason: string } | null]>([
    ['strict JSON', '{"a": [1, -0.5e3, "s", true, null]}', null],
    ['a comment first', '// head\n{"a": 1, /* c */ "b": [1, 2,],}', { offset: 0, reason: 'comment' }],
    ['a trailing comma', '[1, 2, ]', { offset: 5, reason: 'trailing comma' }],
    ['single quotes', "['x']", { offset: 1, reason: 'single-quoted string' }],
    ['an unquoted key', '{key: 1}', { offset: 1, reason: 'unquoted key' }],
    ['JSON5 numbers', '[+1, .5, 0x1F, Infinity]', { offset: 1, reason: '+1 is not a JSON number' }],
    ['a control character', '["a\tb"]', { offset: 3, reason: 'control character in a string' }],
  ])('accepts %s and notes the first leniency', (_name, text, lenient) => {
    const outcome = TolerantJsonParser(text);
    expect(outcome.error).toBeNull();
    expect(outcome.root).not.toBeNull();
    expect(outcome.root ? outcome.lenient : undefined).toEqual(lenient);
  });

  it.each<[string, number, string]>([
    ['["a\nb"]', 3, 'Unterminated string'],
    ['["abc', 5, 'Unterminated string'],
    ['[1 2]', 3, "Expected ',' or ']'"],
    ['{"a": 1 "b": 2}', 8, "Expected ',' or '}'"],
    ['{1: 2}', 1, 'Expected property name'],
    ['{"a" 1}', 5, "Expected ':'"],
    ['[1, @]', 4, 'Unexpected token'],
    ['[1,', 3, 'Unexpected end of input'],
    ['', 0, 'Unexpected end of input'],
    ['{} {}', 3, 'Unexpected trailing content'],
  ])('fails %j at %i with %s', (text, offset, message) => {
    expect(TolerantJsonParser(text)).toEqual({ root: null, error: { offset, message } });
  });

  it('decodes strings and keeps numbers as written', () => {
    const root = parsed('{"s": "a\\n\\u0041\\u00e9\\q", "n": 1.50, "h": 0x10}');
    const [s, n, h] = root.children!;
    expect(s.value).toBe('a\nAéq');
    expect(n.raw).toBe('1.50');
    expect(jsonNodeSummary(n)).toBe('1.50');
    expect(h.value).toBe(16);
    expect(s.keyFrom).toBe(1);
    expect(s.keyTo).toBe(4);
  });

  it('nests without limit and stops past the value limit', () => {
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    let node: JsonNode | undefined = parsed(deep);
    let depth = 0;
    while (node?.children?.length) {
      node = node.children[0];
      depth++;
    }
    expect(depth).toBe(99_999);
    expect(TolerantJsonParser('[1, 2, 3, 4]', 3)).toEqual({ root: null, error: null, tooLarge: true });
  });
});

describe('values, summaries and keys', () => {
  it('copies a nested value with the common indentation removed', () => {
    const text = '{\n  "outer": {\n    "a": 1,\n      "b": [\n        2\n      ]\n  }\n}';
    const outer = parsed(text).children![0];
    expect(jsonValueText(text, outer)).toBe('{\n  "a": 1,\n    "b": [\n      2\n    ]\n}');
    expect(jsonValueText('["x\\"y"]', parsed('["x\\"y"]').children![0])).toBe('x"y');
  });

  it('summarises each kind', () => {
    const root = parsed('{"o": {"a": 1}, "a": [1, 2], "s": "q\\"", "t": false, "z": null}');
    expect(root.children!.map(jsonNodeSummary)).toEqual(['{1}', '[2]', '"q\\""', 'false', 'null']);
  });

  it('keys nodes by path, so they survive edits elsewhere', () => {
    const before = parsed('{"a": {"b": [1, 2]}, "c": 3}');
    const after = parsed('{"new": 0, "a": {"b": [1, 2, 5]}}');
    const b = (root: JsonNode, i: number) => root.children![i].children![0];
    expect(jsonNodeKey(b(before, 0))).toBe(jsonNodeKey(b(after, 1)));
    expect(jsonNodeKey(before)).toBe('');
    expect(jsonNodeKey(before.children![0])).not.toBe(jsonNodeKey(before.children![1]));
    // An element and a member of the same text differ.
    expect(jsonNodeKey(parsed('[1]').children![0])).not.toBe(jsonNodeKey(parsed('{"0": 1}').children![0]));
  });

  it('lists rows under expanded nodes only and expands at most 12 levels', () => {
    const root = parsed('{"a": {"b": 1}, "c": [2]}');
    expect(treeRows(root, new Set([''])).map((r) => r.node.key)).toEqual([null, 'a', 'c']);
    const all = expandAllKeys(root);
    expect(treeRows(root, all).map((r) => r.node.key)).toEqual([null, 'a', 'b', 'c', 0]);
    const deep = parsed('['.repeat(20) + ']'.repeat(20));
    expect(expandAllKeys(deep).size).toBe(12);
  });

  it('tells JSON-looking texts', () => {
    expect(looksLikeJson('', 'JSON')).toBe(true);
    expect(looksLikeJson('  \n [1]', 'Plain Text')).toBe(true);
    expect(looksLikeJson('x = {}', 'Plain Text')).toBe(false);
  });
});

describe('path bar', () => {
  it('shows short paths whole and long ones as 2, a gap and 4', () => {
    expect(breadcrumbLayout(7)).toEqual({ head: [0, 1, 2, 3, 4, 5, 6], hidden: 0, tail: [] });
    expect(breadcrumbLayout(10)).toEqual({ head: [0, 1], hidden: 4, tail: [6, 7, 8, 9] });
    expect(segmentLabel(3)).toBe('[3]');
    expect(segmentLabel('x'.repeat(40))).toBe('x'.repeat(40));
    expect(segmentLabel('x'.repeat(41))).toBe('x'.repeat(39) + '…');
  });
});

// The page's own picture of a JSON text: a tolerant parser that accepts JSON, JSON
// with comments and much of JSON5, records where every value sits, and notes the
// first leniency it met instead of stopping. Paths, values, node keys and the tree of
// a text document are drawn from it.

export type JsonNodeType = 'object' | 'array' | 'string' | 'number' | 'boolean' | 'null';

/** One value of the text; offsets are UTF-16 positions in the document. */
export interface JsonNode {
  type: JsonNodeType;
  /** The member name (objects), the index (arrays) or null (the root). */
  key: string | number | null;
  from: number;
  to: number;
  /** The key token of an object member, quotes included. */
  keyFrom?: number;
  keyTo?: number;
  parent: JsonNode | null;
  depth: number;
  /** Objects and arrays only, in text order. */
  children?: JsonNode[];
  /** Scalars only; strings decoded. */
  value?: string | number | boolean | null;
  /** Numbers only: the number as written. */
  raw?: string;
}

export interface JsonLeniency {
  offset: number;
  reason: string;
}

export type JsonParseOutcome =
  | { root: JsonNode; error: null; lenient: JsonLeniency | null; tooLarge?: false }
  | { root: null; error: { offset: number; message: string }; lenient?: null; tooLarge?: false }
  | { root: null; error: null; tooLarge: true };

export const MAX_TREE_VALUES = 2_000_000;
export const MAX_TREE_CHARS = 67_108_864;

class ParseFailure {
  constructor(
    readonly offset: number,
    readonly message: string,
  ) {}
}
class TooLarge {}

const IDENT_START = /[A-Za-z_$]/;
const IDENT_PART = /[A-Za-z0-9_$]/;
const LITERAL =
  /^(?:true|false|null|NaN|Infinity|-Infinity|[+-]?0[xX][0-9a-fA-F]+|[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)/;
const STRICT_NUMBER = /^-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$/;

/** Parses `text`; failures are part of the outcome, never thrown. */
export function TolerantJsonParser(text: string, maxValues = MAX_TREE_VALUES): JsonParseOutcome {
  let pos = 0;
  let values = 0;
  let lenient: JsonLeniency | null = null;
  const note = (offset: number, reason: string) => {
    if (!lenient) lenient = { offset, reason };
  };

  const skipBlanks = () => {
    for (;;) {
      const c = text.charCodeAt(pos);
      if (c === 32 || c === 9 || c === 10 || c === 13 || c === 0xfeff) {
        pos++;
      } else if (c === 47 && text.charCodeAt(pos + 1) === 47) {
        note(pos, 'comment');
        const lf = text.indexOf('\n', pos + 2);
        pos = lf < 0 ? text.length : lf + 1;
      } else if (c === 47 && text.charCodeAt(pos + 1) === 42) {
        note(pos, 'comment');
        const close = text.indexOf('*/', pos + 2);
        pos = close < 0 ? text.length : close + 2;
      } else {
        return;
      }
    }
  };

  const readString = (): string => {
    const quote = text[pos];
    if (quote === "'") note(pos, 'single-quoted string');
    pos++;
    let out = '';
    let run = pos;
    for (;;) {
      if (pos >= text.length) throw new ParseFailure(pos, 'Unterminated string');
      const c = text.charCodeAt(pos);
      if (text[pos] === quote) {
        out += text.slice(run, pos);
        pos++;
        return out;
      }
      if (c === 10) throw new ParseFailure(pos, 'Unterminated string');
      if (c === 92) {
        out += text.slice(run, pos);
        const e = text[pos + 1];
        if (e === undefined) throw new ParseFailure(pos + 1, 'Unterminated string');
        pos += 2;
        if (e === 'n') out += '\n';
        else if (e === 't') out += '\t';
        else if (e === 'r') out += '\r';
        else if (e === 'b') out += '\b';
        else if (e === 'f') out += '\f';
        else if (e === 'u') {
          const four = text.slice(pos, pos + 4);
          const hex = /^[0-9a-fA-F]*/.exec(four)![0];
          out += String.fromCharCode(hex ? parseInt(hex, 16) : 0);
          pos += four.length;
        } else out += e;
        run = pos;
        continue;
      }
      if (c < 0x20) note(pos, 'control character in a string');
      pos++;
    }
  };

  const scalar = (parent: JsonNode | null, key: string | number | null, depth: number): JsonNode => {
    const from = pos;
    const c = text[pos];
    if (c === '"' || c === "'") {
      const value = readString();
      return { type: 'string', key, from, to: pos, parent, depth, value };
    }
    const m = LITERAL.exec(text.slice(pos, pos + 64));
    if (!m) throw new ParseFailure(pos, 'Unexpected token');
    const raw = m[0];
    pos += raw.length;
    if (raw === 'true' || raw === 'false')
      return { type: 'boolean', key, from, to: pos, parent, depth, value: raw === 'true' };
    if (raw === 'null') return { type: 'null', key, from, to: pos, parent, depth, value: null };
    if (!STRICT_NUMBER.test(raw)) note(from, `${raw} is not a JSON number`);
    let value: number;
    if (raw === 'NaN') value = NaN;
    else if (raw === 'Infinity') value = Infinity;
    else if (raw === '-Infinity') value = -Infinity;
    else if (/^[+-]?0[xX]/.test(raw)) value = (raw.startsWith('-') ? -1 : 1) * parseInt(raw.replace(/^[+-]/, ''), 16);
    else value = Number(raw);
    return { type: 'number', key, from, to: pos, parent, depth, value, raw };
  };

  // A value: a scalar at once, a container opened on the stack.
  const startValue = (parent: JsonNode | null, key: string | number | null, depth: number): JsonNode => {
    values++;
    if (values > maxValues) throw new TooLarge();
    skipBlanks();
    if (pos >= text.length) throw new ParseFailure(pos, 'Unexpected end of input');
    const c = text[pos];
    if (c === '{' || c === '[') {
      const node: JsonNode = {
        type: c === '{' ? 'object' : 'array',
        key,
        from: pos,
        to: pos,
        parent,
        depth,
        children: [],
      };
      pos++;
      return node;
    }
    return scalar(parent, key, depth);
  };

  const readKey = (): { key: string; keyFrom: number; keyTo: number } => {
    skipBlanks();
    const keyFrom = pos;
    const c = text[pos];
    let key: string;
    if (c === '"' || c === "'") {
      key = readString();
    } else if (c !== undefined && IDENT_START.test(c)) {
      note(pos, 'unquoted key');
      let end = pos + 1;
      while (end < text.length && IDENT_PART.test(text[end])) end++;
      key = text.slice(pos, end);
      pos = end;
    } else {
      throw new ParseFailure(pos, 'Expected property name');
    }
    const keyTo = pos;
    skipBlanks();
    if (text[pos] !== ':') throw new ParseFailure(pos, "Expected ':'");
    pos++;
    return { key, keyFrom, keyTo };
  };

  try {
    const root = startValue(null, null, 0);
    // Open containers, innermost last. Nesting depth is bounded by memory, not by the call stack.
    const stack: JsonNode[] = [];
    if (root.children) stack.push(root);
    // Whether the innermost container still needs its first element.
    let fresh = true;
    while (stack.length > 0) {
      const open = stack[stack.length - 1];
      const close = open.type === 'object' ? '}' : ']';
      skipBlanks();
      if (fresh) {
        if (text[pos] === close) {
          pos++;
          open.to = pos;
          stack.pop();
          fresh = false;
          continue;
        }
      } else {
        if (text[pos] === ',') {
          const comma = pos;
          pos++;
          skipBlanks();
          if (text[pos] === close) {
            note(comma, 'trailing comma');
            pos++;
            open.to = pos;
            stack.pop();
            continue;
          }
        } else if (text[pos] === close) {
          pos++;
          open.to = pos;
          stack.pop();
          continue;
        } else {
          throw new ParseFailure(pos, open.type === 'object' ? "Expected ',' or '}'" : "Expected ',' or ']'");
        }
      }
      let child: JsonNode;
      if (open.type === 'object') {
        const { key, keyFrom, keyTo } = readKey();
        child = startValue(open, key, stack.length);
        child.keyFrom = keyFrom;
        child.keyTo = keyTo;
      } else {
        child = startValue(open, open.children!.length, stack.length);
      }
      open.children!.push(child);
      if (child.children) {
        stack.push(child);
        fresh = true;
      } else {
        fresh = false;
      }
    }
    skipBlanks();
    if (pos < text.length) throw new ParseFailure(pos, 'Unexpected trailing content');
    return { root, error: null, lenient };
  } catch (e) {
    if (e instanceof TooLarge) return { root: null, error: null, tooLarge: true };
    if (e instanceof ParseFailure) return { root: null, error: { offset: e.offset, message: e.message } };
    throw e;
  }
}

/** The deepest node whose range holds `offset`, or null outside the root. */
export function nodeAtOffset(root: JsonNode, offset: number): JsonNode | null {
  if (offset < root.from || offset > root.to) return null;
  let node = root;
  for (;;) {
    const kids = node.children;
    if (!kids || kids.length === 0) return node;
    let lo = 0;
    let hi = kids.length - 1;
    let inside: JsonNode | null = null;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const kid = kids[mid];
      const start = kid.keyFrom ?? kid.from;
      if (start > offset) hi = mid - 1;
      else if (kid.to < offset) lo = mid + 1;
      else {
        inside = kid;
        break;
      }
    }
    if (!inside) return node;
    node = inside;
  }
}

/** Member names and indexes from the root's child down to the node; empty for the root. */
export function nodePath(node: JsonNode): Array<string | number> {
  const out: Array<string | number> = [];
  for (let n: JsonNode | null = node; n && n.parent; n = n.parent) out.push(n.key as string | number);
  return out.reverse();
}

export type PathFormat = 'dot' | 'jsonpath' | 'js' | 'bracket' | 'pointer';

export const pathFormats: ReadonlyArray<{ id: PathFormat; label: string; example: string }> = [
  { id: 'dot', label: 'Dot notation', example: 'users[0].name' },
  { id: 'jsonpath', label: 'JSONPath', example: '$.users[0].name' },
  { id: 'js', label: 'JavaScript', example: 'users[0].name / ["a-b"]' },
  { id: 'bracket', label: 'Bracket notation', example: '["users"][0]["name"]' },
  { id: 'pointer', label: 'JSON Pointer', example: '/users/0/name' },
];

const IDENTIFIER = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

/** The path in one of the five notations. */
export function formatJsonPath(segments: ReadonlyArray<string | number>, format: PathFormat): string {
  switch (format) {
    case 'dot': {
      if (segments.length === 0) return '$';
      return segments
        .map((s) => (typeof s === 'number' ? `[${s}]` : s))
        .join('.')
        .replaceAll('.[', '[');
    }
    case 'js': {
      if (segments.length === 0) return '$';
      const out = segments
        .map((s) => (typeof s === 'number' ? `[${s}]` : IDENTIFIER.test(s) ? `.${s}` : `[${JSON.stringify(s)}]`))
        .join('');
      return out.startsWith('.') ? out.slice(1) : out;
    }
    case 'bracket': {
      if (segments.length === 0) return '$';
      return segments.map((s) => (typeof s === 'number' ? `[${s}]` : `[${JSON.stringify(s)}]`)).join('');
    }
    case 'jsonpath':
      return (
        '$' +
        segments
          .map((s) => {
            if (typeof s === 'number') return `[${s}]`;
            if (IDENTIFIER.test(s)) return `.${s}`;
            const inner = JSON.stringify(s).slice(1, -1).replaceAll('\\"', '"').replaceAll("'", "\\'");
            return `['${inner}']`;
          })
          .join('')
      );
    case 'pointer':
      return segments.map((s) => '/' + String(s).replaceAll('~', '~0').replaceAll('/', '~1')).join('');
  }
}

/** The value as a user copies it: strings decoded, other values as written, re-indented. */
export function jsonValueText(text: string, node: JsonNode): string {
  if (node.type === 'string') return String(node.value);
  const source = text.slice(node.from, node.to);
  const lines = source.split('\n');
  if (lines.length < 2) return source;
  let common = Infinity;
  for (const line of lines.slice(1)) {
    if (line.trim() === '') continue;
    common = Math.min(common, /^[ \t]*/.exec(line)![0].length);
  }
  if (!Number.isFinite(common) || common === 0) return source;
  return [
    lines[0],
    ...lines.slice(1).map((line) => line.slice(Math.min(common, /^[ \t]*/.exec(line)![0].length))),
  ].join('\n');
}

/** The short text a tree row shows for a node. */
export function jsonNodeSummary(node: JsonNode): string {
  switch (node.type) {
    case 'object':
      return `{${node.children!.length}}`;
    case 'array':
      return `[${node.children!.length}]`;
    case 'string':
      return JSON.stringify(node.value);
    case 'number':
      return node.raw ?? String(node.value);
    case 'boolean':
      return node.value ? 'true' : 'false';
    case 'null':
      return 'null';
  }
}

/** The published cyrb53 string hash (53 bits) over UTF-16 code units. */
export function cyrb53(str: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < str.length; i++) {
    const ch = str.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

const nodeKeys = new WeakMap<JsonNode, string>();

/**
 * A key that depends only on the node's path, so that expansion and selection in the
 * tree survive edits and re-parses. The root's key is the empty text.
 */
export function jsonNodeKey(node: JsonNode): string {
  if (!node.parent) return '';
  const cached = nodeKeys.get(node);
  if (cached !== undefined) return cached;
  const parentKey = jsonNodeKey(node.parent);
  const seed = cyrb53(parentKey, 7) >>> 0;
  const own = node.parent.type === 'array' ? `#${node.key}` : `$${node.key}`;
  const key = cyrb53(own, seed).toString(36);
  nodeKeys.set(node, key);
  return key;
}

/** Whether a document is worth a path bar: JSON, or text that starts like JSON. */
export function looksLikeJson(text: string, language: string): boolean {
  if (language === 'JSON') return true;
  const head = text.slice(0, 64).trimStart();
  return head.startsWith('{') || head.startsWith('[');
}

// The code that runs inside a script's worker. `scriptRunner` is never called on the
// page: its source text is put into the worker's code in front of the script's body
// (see `workerCode`), so it must stand on its own, reaching nothing outside itself.
// It gives the body the document interface, awaits it and posts exactly one answer.

/* eslint-disable @typescript-eslint/no-explicit-any */

/** The run message the page posts to the worker. */
export interface RunMessage {
  type: 'run';
  text: string;
  selections: { from: number; to: number }[];
  path: string | null;
  name: string;
  eol: 'LF' | 'CRLF' | 'CR';
  clipboard: string;
  args?: unknown;
}

export type ScriptBody = (doc: any, selection: any, util: any, clipboard: any, console: any, args: any) => unknown;

export function scriptRunner(body: ScriptBody, offset: number): void {
  const scope: any = self;
  scope.onmessage = async function onRunMessage(event: MessageEvent) {
    const message: any = event.data;
    if (!message || message.type !== 'run') return;
    const logs: { kind: string; text: string }[] = [];
    const eol = message.eol === 'CRLF' ? '\r\n' : message.eol === 'CR' ? '\r' : '\n';
    const original = String(message.text);
    let s = original;
    const splitLines = (text: string) => String(text).split(/\r\n|\r|\n/);
    const ranges: { from: number; to: number; text: string }[] = (message.selections || []).map((r: any) => ({
      from: r.from,
      to: r.to,
      text: original.slice(r.from, r.to),
    }));
    const assigned: (string | null)[] = ranges.map(() => null);
    let selectionAssigned = false;
    let newSelection: { from: number; to: number } | null = null;
    let clipboardOut: string | null = null;
    const current = (i: number) => (assigned[i] !== null ? (assigned[i] as string) : ranges[i].text);
    const textOf = (value: unknown) => (value === null || value === undefined ? '' : String(value));

    const doc = {
      get text() {
        return s;
      },
      set text(value: unknown) {
        s = String(value);
      },
      get lines() {
        return splitLines(s);
      },
      set lines(value: unknown[]) {
        s = Array.from(value, (line) => String(line)).join(eol);
      },
      get lineCount() {
        return splitLines(s).length;
      },
      get length() {
        return s.length;
      },
      path: message.path === undefined ? null : message.path,
      name: message.name,
      eol,
      mapLines(fn: (line: string, i: number) => unknown) {
        const out: string[] = [];
        splitLines(s).forEach((line, i) => {
          const result = fn(line, i);
          if (result !== null && result !== undefined) out.push(String(result));
        });
        s = out.join(eol);
      },
      filterLines(fn: (line: string, i: number) => unknown) {
        s = splitLines(s)
          .filter((line, i) => fn(line, i))
          .join(eol);
      },
      replace(pattern: unknown, replacement: any) {
        s = pattern instanceof RegExp ? s.replace(pattern, replacement) : s.replaceAll(String(pattern), replacement);
      },
      insert(offsetAt: number, text: unknown) {
        const at = Math.max(0, Math.min(s.length, Math.trunc(Number(offsetAt)) || 0));
        s = s.slice(0, at) + String(text) + s.slice(at);
      },
      append(text: unknown) {
        s += String(text);
      },
      prepend(text: unknown) {
        s = String(text) + s;
      },
      lineAt(offsetAt: number) {
        return splitLines(s.slice(0, Math.max(0, Number(offsetAt) || 0))).length;
      },
      select(from: number, to?: number) {
        newSelection = { from: Number(from), to: to === undefined ? Number(from) : Number(to) };
      },
    };

    const assignText = (value: unknown) => {
      selectionAssigned = true;
      const text = String(value);
      if (ranges.length === 1) assigned[0] = text;
      else {
        const parts = splitLines(text);
        ranges.forEach((_r, i) => (assigned[i] = i < parts.length ? parts[i] : ''));
      }
    };
    const selection = {
      get all() {
        return ranges.map((r, i) => ({ from: r.from, to: r.to, text: current(i) }));
      },
      get text() {
        return ranges.map((_r, i) => current(i)).join(eol);
      },
      set text(value: unknown) {
        assignText(value);
      },
      get lines() {
        return splitLines(ranges.map((_r, i) => current(i)).join(eol));
      },
      set lines(value: unknown[]) {
        assignText(Array.from(value, (line) => String(line)).join(eol));
      },
      get isEmpty() {
        return ranges.every((r) => r.from === r.to);
      },
      map(fn: (text: string, i: number, range: { from: number; to: number; text: string }) => unknown) {
        selectionAssigned = true;
        ranges.forEach((r, i) => {
          assigned[i] = textOf(fn(current(i), i, { from: r.from, to: r.to, text: current(i) }));
        });
      },
    };

    const util = {
      sort(lines: unknown[], options: any = {}) {
        const collator = new Intl.Collator(undefined, {
          numeric: !!(options && options.numeric),
          sensitivity: options && options.caseInsensitive ? 'base' : 'variant',
        });
        const sorted = Array.from(lines, (line) => String(line)).sort(collator.compare);
        return options && options.desc ? sorted.reverse() : sorted;
      },
      unique(lines: unknown[]) {
        return Array.from(new Set(Array.from(lines, (line) => String(line))));
      },
      trimLines(lines: unknown[]) {
        return Array.from(lines, (line) => String(line).replace(/\s+$/, ''));
      },
      pad(text: unknown, width: number, ch = ' ') {
        return String(text).padStart(width, ch);
      },
      csvSplit(line: unknown, delim = ',') {
        const text = String(line);
        const fields: string[] = [];
        let field = '';
        let quoted = false;
        for (let i = 0; i < text.length; i++) {
          const c = text[i];
          if (quoted) {
            if (c === '"' && text[i + 1] === '"') {
              field += '"';
              i++;
            } else if (c === '"') quoted = false;
            else field += c;
          } else if (c === '"') quoted = true;
          else if (text.startsWith(delim, i) && delim !== '') {
            fields.push(field);
            field = '';
            i += delim.length - 1;
          } else field += c;
        }
        fields.push(field);
        return fields;
      },
      json: {
        parse: (text: string) => JSON.parse(text),
        stringify: (value: unknown, indent: number | string = 2) => JSON.stringify(value, null, indent),
      },
    };

    const clipboard = {
      get text() {
        return clipboardOut !== null ? clipboardOut : String(message.clipboard === undefined ? '' : message.clipboard);
      },
      set text(value: unknown) {
        clipboardOut = String(value);
      },
    };

    const shown = (value: unknown) => {
      if (typeof value === 'string') return value;
      try {
        const json = JSON.stringify(value, null, 2);
        return json === undefined ? String(value) : json;
      } catch {
        return String(value);
      }
    };
    const logger = (kind: string) =>
      function (...values: unknown[]) {
        logs.push({ kind, text: values.map(shown).join(' ') });
      };
    const consoleApi = { log: logger('log'), info: logger('info'), warn: logger('info'), error: logger('error') };

    try {
      const result = await body(doc, selection, util, clipboard, consoleApi, message.args);
      if (typeof result === 'string' && result !== s && !selectionAssigned) s = result;
      scope.postMessage({
        type: 'done',
        text: s === original ? null : s,
        selectionTexts: assigned,
        clipboard: clipboardOut,
        newSelection,
        logs,
      });
    } catch (error: any) {
      let text: string;
      if (error && typeof error.stack === 'string' && error.stack !== '') text = error.stack;
      else if (error && typeof error.message === 'string' && error.message !== '') text = error.message;
      else text = String(error);
      // This worker's own address at a line of the script becomes "<anonymous>", the
      // form the page reads script lines from.
      const address = String(scope.location && scope.location.href);
      if (address) {
        text = text.split(address + ':').reduce((out: string, part: string, i: number) => {
          if (i === 0) return part;
          const line = /^(\d+):(\d+)/.exec(part);
          return out + (line && Number(line[1]) > offset ? '<anonymous>:' : address + ':') + part;
        }, '');
      }
      scope.postMessage({ type: 'error', message: text, logs });
    }
  };
}

/** The worker's code for a script body, and how many lines stand before the body. */
export function workerCode(body: string): { code: string; offset: number } {
  const head = `"use strict";\n(${scriptRunner.toString()})(async function (doc, selection, util, clipboard, console, args) {\n`;
  const offset = head.split('\n').length - 1;
  return { code: `${head}${body}\n}, ${offset});\n`, offset };
}

// The JSON commands (`json`) and the records of the JSON tools and of the lazy
// tree of a large JSON document.

import { call, given } from '../core/call';

/** Where a JSON text is broken and why. */
export interface JsonToolError {
  line: number;
  column: number;
  message: string;
}

/** The answer of a validation, a format or a minify. */
export interface JsonToolResult {
  ok: boolean;
  output: string | null;
  error: JsonToolError | null;
  stripped: boolean;
}

/** One node of a large document's JSON tree, placed by byte offsets. */
export interface JsonTreeNode {
  key: string | null;
  index: number;
  kind: 'object' | 'array' | 'string' | 'number' | 'boolean' | 'null';
  preview: string;
  start: number;
  end: number | null;
  count: number | null;
}

/** One page of a container's children; `next` resumes after it. */
export interface JsonChildrenPage {
  nodes: JsonTreeNode[];
  next: number | null;
}

/** Validation, formatting and minifying of JSON texts. */
export const json = {
  validate: (text: string, jsonc = false) => call<JsonToolResult>('json_validate', { text, jsonc }),
  format: (text: string, indent?: number | null, useTabs = false) =>
    call<JsonToolResult>('json_format', given({ text, indent, useTabs })),
  minify: (text: string) => call<JsonToolResult>('json_minify', { text }),
};

/** The lazy JSON tree and validation of a large document, by its large-document id. */
export const bigJson = {
  validate: (id: number, jsonc: boolean) => call<JsonToolResult>('big_json_validate', { id, jsonc }),
  root: (id: number) => call<JsonTreeNode>('big_json_root', { id }),
  children: (id: number, start: number, resume: number | null | undefined, firstIndex: number, limit: number) =>
    call<JsonChildrenPage>('big_json_children', given({ id, start, resume, firstIndex, limit })),
  count: (id: number, start: number) => call<number>('big_json_count', { id, start }),
};

// The editor's colours and fonts. Every colour is a style variable of the
// interface's theme, so a theme switch recolours open editors without touching
// their states; the font theme is rebuilt when the font settings change.

import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';
import type { Settings } from '../settings';

export const editorHighlightStyle = HighlightStyle.define([
  {
    tag: [t.keyword, t.modifier, t.operatorKeyword, t.controlKeyword, t.definitionKeyword, t.moduleKeyword],
    color: 'var(--syn-keyword)',
  },
  { tag: [t.string, t.special(t.string), t.inserted], color: 'var(--syn-string)' },
  { tag: [t.number, t.integer, t.float, t.deleted], color: 'var(--syn-number)' },
  { tag: [t.bool, t.null, t.atom, t.self], color: 'var(--syn-bool)' },
  { tag: [t.comment, t.lineComment, t.blockComment, t.docComment], color: 'var(--syn-comment)', fontStyle: 'italic' },
  { tag: [t.propertyName, t.attributeName, t.definition(t.propertyName)], color: 'var(--syn-property)' },
  { tag: [t.typeName, t.className, t.namespace, t.tagName, t.standard(t.tagName)], color: 'var(--syn-type)' },
  {
    tag: [t.function(t.variableName), t.function(t.propertyName), t.macroName, t.labelName],
    color: 'var(--syn-func)',
  },
  { tag: [t.operator, t.punctuation, t.separator, t.bracket], color: 'var(--syn-op)' },
  { tag: [t.variableName, t.definition(t.variableName)], color: 'var(--text)' },
  { tag: [t.regexp, t.escape], color: 'var(--syn-number)' },
  { tag: t.invalid, color: 'var(--syn-invalid)' },
  { tag: t.heading, fontWeight: 'bold', color: 'var(--syn-keyword)' },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strong, fontWeight: 'bold' },
  { tag: t.link, color: 'var(--accent)', textDecoration: 'underline' },
  { tag: t.url, color: 'var(--accent)' },
  { tag: t.meta, color: 'var(--text-3)' },
]);

// Panels that other features put into the editor; the search panel of
// CodeMirror is never among them (the find bar replaces it).
const SHOWN_PANELS = '.cm-lsp-reference-panel, .cm-dialog, .cm-lsp-rename-panel, .cm-lsp-message';

/** The editor's font, background and chrome colours for the given settings. */
export function editorFontTheme(settings: Pick<Settings, 'fontSize' | 'fontFamily'>) {
  return EditorView.theme({
    '&': { fontSize: `${settings.fontSize}px`, backgroundColor: 'transparent', color: 'var(--text)' },
    '.cm-scroller, .cm-content': { fontFamily: settings.fontFamily },
    '.cm-content': { caretColor: 'var(--cursor)', paddingRight: '24px' },
    '.cm-gutters': { backgroundColor: 'var(--gutter-bg)', color: 'var(--text-3)', border: 'none' },
    '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--text)' },
    '.cm-activeLine': { backgroundColor: 'var(--active-line)' },
    '.cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground': {
      backgroundColor: 'var(--sel-bg)',
    },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--cursor)' },
    '.cm-tooltip': {
      backgroundColor: 'var(--flyout)',
      color: 'var(--text)',
      border: '1px solid var(--stroke-2)',
    },
    [`.cm-panels:not(:has(${SHOWN_PANELS}))`]: { display: 'none' },
  });
}

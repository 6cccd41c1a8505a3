// A line break typed into a multi-line query field (Ctrl+Enter in the find and search fields).

/**
 * Puts a line break at the text area's caret, in place of its selection, with the caret
 * after it, and hands the new text to `set`. Text and caret change together, at once: keys
 * typed right after Ctrl+Enter must land after the break, which a caret placed on a later
 * frame does not ensure. The field is controlled by `set`'s state, which then holds the same
 * text, so rendering it leaves the caret alone.
 */
export function insertLineBreak(area: HTMLTextAreaElement, set: (value: string) => void): void {
  const { selectionStart: a, selectionEnd: b, value } = area;
  area.value = `${value.slice(0, a)}\n${value.slice(b)}`;
  area.setSelectionRange(a + 1, a + 1);
  set(area.value);
}

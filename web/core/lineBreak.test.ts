import { describe, expect, it } from 'vitest';
import { insertLineBreak } from './lineBreak';

describe('insertLineBreak', () => {
  it.each([
    { name: 'at the end', value: 'alpha', from: 5, to: 5, text: 'alpha\n', caret: 6 },
    { name: 'in the middle', value: 'alphagamma', from: 5, to: 5, text: 'alpha\ngamma', caret: 6 },
    { name: 'over a selection', value: 'abcdef', from: 2, to: 4, text: 'ab\nef', caret: 3 },
  ])('puts the break $name with the caret after it at once', ({ value, from, to, text, caret }) => {
    const area = document.createElement('textarea');
    document.body.append(area);
    area.value = value;
    area.setSelectionRange(from, to);
    const seen: string[] = [];
    insertLineBreak(area, (v) => seen.push(v));
    // A key typed now goes where the caret is: it must already be after the break.
    expect([area.value, area.selectionStart, area.selectionEnd]).toEqual([text, caret, caret]);
    expect(seen).toEqual([text]);
    area.remove();
  });
});

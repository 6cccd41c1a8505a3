import { describe, expect, it } from 'vitest';
import { parseStoredObject, settingsFromText } from './settingsFile';

describe('reading the settings file', () => {
  it('takes a leading byte-order mark and refuses anything but an object', () => {
    expect(parseStoredObject('\uFEFF{"a":1}')).toEqual({ a: 1 });
    for (const text of ['[]', '42', 'null', '"x"', '{', 'not json']) {
      expect(() => parseStoredObject(text), text).toThrow();
    }
  });

  it('overlays the defaults with the file and cleans the result', () => {
    const s = settingsFromText('{"fontSize": 100, "theme": "dim", "later": true}');
    expect([s.fontSize, s.theme, s.tabSize, s.later]).toEqual([40, 'grey', 4, true]);
  });
});

import { describe, expect, it } from 'vitest';
import {
  buildHttpRequest,
  emptyDraft,
  isModified,
  looksSecret,
  parseSavedRequest,
  renameRow,
  requestFileName,
  responseTabName,
  retypeRow,
  serializeSavedRequest,
  sizeText,
  statusLine,
  toggleSecret,
  uniqueName,
  validateRequest,
  type Draft,
} from './request';

const draft = (patch: Partial<Draft>): Draft => ({ ...emptyDraft(), ...patch });

describe('secret header names', () => {
  it.each([
    ['X-Api-Key', true],
    ['Authorization', true],
    [' cookie ', true],
    ['X-Authorization-Extra', true],
    ['X-Session-Id', true],
    ['Accept', false],
    ['Content-Type', false],
  ])('%s looks secret: %s', (name, secret) => expect(looksSecret(name)).toBe(secret));

  it('stops following the name once the switch was set by hand', () => {
    let row = renameRow({ name: '', value: '', secret: false }, 'X-Token');
    expect(row.secret).toBe(true);
    row = toggleSecret(row);
    expect(row).toMatchObject({ secret: false, manual: true });
    expect(renameRow(row, 'X-Token-2').secret).toBe(false);
  });

  it('forgets a lost mark and the kept protected text when the value is typed', () => {
    const row = retypeRow({ name: 'A', value: '', secret: true, lost: true, kept: 'ab' }, 'new');
    expect(row).toEqual({ name: 'A', value: 'new', secret: true });
  });
});

describe('validateRequest', () => {
  it.each([
    [draft({ url: '  ' }), 'Enter a URL'],
    [draft({ url: 'ftp://x' }), 'The URL must start with http:// or https:// and have no spaces'],
    [draft({ url: 'https://a.example/x y' }), 'The URL must start with http:// or https:// and have no spaces'],
    [draft({ url: 'http://' }), 'The URL must start with http:// or https:// and have no spaces'],
    [draft({ url: 'HTTPS://a', headers: [{ name: '', value: ' v ', secret: false }] }), 'A header has a value but no name'],
    [draft({ url: 'http://a', headers: [{ name: 'X Y', value: '', secret: false }] }), 'Header name "X Y" is not valid'],
    [draft({ url: 'http://a', headers: [{ name: ' X ', value: 'a\nb', secret: false }] }), 'Header "X" has a line break in its value'],
    [
      draft({ url: 'http://a', headers: [{ name: ' Auth ', value: '', secret: true, lost: true }] }),
      'Type the value of "Auth" again: it was saved by another user account or PC',
    ],
    [draft({ url: ' http://a ', headers: [{ name: '', value: ' ', secret: false }] }), null],
  ])('%#', (d, error) => expect(validateRequest(d)).toBe(error));
});

describe('buildHttpRequest', () => {
  it('adds a JSON content type to a JSON body that has none', () => {
    const built = buildHttpRequest(draft({ method: 'POST', url: ' http://a/ ', body: ' [1, 2] ' }));
    expect(built).toEqual({
      method: 'POST',
      url: 'http://a/',
      headers: [{ name: 'Content-Type', value: 'application/json', secret: false }],
      body: ' [1, 2] ',
    });
  });

  it('leaves plain words, a given content type and hidden bodies alone', () => {
    expect(buildHttpRequest(draft({ method: 'PUT', url: 'http://a', body: 'plain words' })).headers).toEqual([]);
    const typed = buildHttpRequest(
      draft({ method: 'PATCH', url: 'http://a', body: '{}', headers: [{ name: ' content-TYPE ', value: 'x/y', secret: false }] }),
    );
    expect(typed.headers).toEqual([{ name: 'content-TYPE', value: 'x/y', secret: false }]);
    expect(buildHttpRequest(draft({ method: 'GET', url: 'http://a', body: '{}' })).body).toBeNull();
    expect(buildHttpRequest(draft({ method: 'POST', url: 'http://a', body: '' })).body).toBeNull();
    expect(buildHttpRequest(draft({ method: 'POST', url: 'http://a', body: '{broken' })).headers).toEqual([]);
  });
});

describe('status line and names', () => {
  it('joins the status, the time and the size', () => {
    expect(statusLine(200, 1234, 512)).toBe(`200 OK · ${(1234).toLocaleString()} ms · 512 B`);
    expect(statusLine(299, 5, 2048)).toBe('299 · 5 ms · 2.0 KB');
    expect([sizeText(1023), sizeText(1_048_575), sizeText(5 * 1_048_576), sizeText(3 * 1_073_741_824)]).toEqual([
      '1023 B',
      '1024.0 KB',
      '5.0 MB',
      '3.00 GB',
    ]);
  });

  it.each([
    ['https://api.example.com/v1/users/?x=1', 'json', 'api.example.com-users.json'],
    ['https://api.example.com', 'txt', 'api.example.com.txt'],
    ['http://[::1]:8080/a%3Ab', 'json', '[__1]-a_b.json'],
    ['not an address', 'html', 'response.html'],
    [`https://h.example/${'x'.repeat(100)}`, 'js', `h.example-${'x'.repeat(70)}.js`],
  ])('%s', (url, ext, name) => expect(responseTabName(url, ext)).toBe(name));

  it.each([
    ['Users / list', 'Users _ list.request.json'],
    ['  ', 'untitled.request.json'],
    ['.env', '_env.request.json'],
    ['a:b*c?"d"', 'a_b_c__d_.request.json'],
  ])('file name of %j', (name, file) => expect(requestFileName(name)).toBe(file));

  it('numbers a name whose file is taken', () => {
    const taken = ['Get user.request.json', 'GET USER (2).request.json', 'Other.request.json'];
    expect(uniqueName('Get user', taken)).toBe('Get user (3)');
    expect(uniqueName('Get user (2)', taken)).toBe('Get user (3)');
    expect(uniqueName('Fresh', taken)).toBe('Fresh');
    expect(uniqueName('Other', taken)).toBe('Other (2)');
  });
});

describe('saved request files', () => {
  const protect = async (v: string) => `sealed(${v})`;
  const unprotect = async (d: string) => {
    const m = /^sealed\((.*)\)$/.exec(d);
    if (!m) throw new Error('this value was saved by another user account or PC');
    return m[1];
  };

  it('writes secret values only in protected form and reads them back', async () => {
    const d = draft({
      method: 'POST',
      url: ' https://a.example/x ',
      body: '{"a":1}',
      headers: [
        { name: ' Authorization ', value: 'Bearer t', secret: true },
        { name: 'Accept', value: 'application/json', secret: false },
        { name: '', value: '', secret: false },
        { name: 'X-Empty-Secret', value: '', secret: true },
      ],
    });
    const text = await serializeSavedRequest(d, ' Lists items ', 42, protect);
    expect(text.endsWith('}\n')).toBe(true);
    expect(text).not.toContain('"Bearer t"');
    expect(JSON.parse(text)).toEqual({
      description: 'Lists items',
      method: 'POST',
      url: 'https://a.example/x',
      headers: [
        { name: 'Authorization', secret: true, protected: 'sealed(Bearer t)' },
        { name: 'Accept', value: 'application/json' },
        { name: 'X-Empty-Secret', secret: true, protected: '' },
      ],
      body: '{"a":1}',
      createdAt: 42,
    });
    expect(Object.keys(JSON.parse(text))).toEqual(['description', 'method', 'url', 'headers', 'body', 'createdAt']);
    const back = await parseSavedRequest('/r/Items.request.json', 'Items.request.json', text, 7, unprotect);
    expect(back?.name).toBe('Items');
    expect(back?.draft.headers[0]).toEqual({ name: 'Authorization', value: 'Bearer t', secret: true });
    expect(isModified(back!.draft, 'Items', 'Lists items', back)).toBe(false);
    expect(isModified({ ...back!.draft, url: 'https://a.example/y' }, 'Items', 'Lists items', back)).toBe(true);
  });

  it('marks a foreign secret lost and keeps its protected text when saved again untouched', async () => {
    const file = JSON.stringify({ method: 'BREW', url: 'http://a', headers: [{ name: 'Auth', secret: true, protected: 'other-pc' }, 3] });
    const back = await parseSavedRequest('/r/x.request.json', 'x.request.json', file, 99, unprotect);
    expect(back?.draft.method).toBe('GET');
    expect(back?.createdAt).toBe(99);
    expect(back?.draft.headers).toEqual([{ name: 'Auth', value: '', secret: true, lost: true, kept: 'other-pc' }]);
    const again = JSON.parse(await serializeSavedRequest(back!.draft, '', 1, protect));
    expect(again.headers).toEqual([{ name: 'Auth', secret: true, protected: 'other-pc' }]);
    expect(again.body).toBe('');
  });

  it.each(['not json', '[]', '{"url": 5}', 'null'])('leaves out %j', async (text) => {
    expect(await parseSavedRequest('/r/a.request.json', 'a.request.json', text, 0, unprotect)).toBeNull();
  });

  it('gives a file without usable headers one empty row', async () => {
    const back = await parseSavedRequest('/r/a.request.json', 'a.request.json', '{"url":"http://a","headers":"x"}', 0, unprotect);
    expect(back?.draft.headers).toEqual([{ name: '', value: '', secret: false }]);
  });
});

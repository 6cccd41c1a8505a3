import { describe, expect, it } from 'vitest';
import {
  emptySession,
  isTextFileName,
  parseSession,
  sessionKeepsText,
  sessionText,
  storedEntries,
  UnreadableSession,
} from './sessionFile';
import { sessionExpanded } from '../workspace';

describe('what the session keeps', () => {
  it('keeps dirty file texts and non-empty untitled texts up to 2,097,152 characters', () => {
    const file = { kind: 'text', path: '/a.txt', dirty: true };
    expect(sessionKeepsText(file, 2_097_152)).toBe(true);
    expect(sessionKeepsText(file, 2_097_153)).toBe(false);
    expect(sessionKeepsText({ ...file, dirty: false }, 10)).toBe(false);
    expect(sessionKeepsText({ kind: 'text', path: null, dirty: false }, 1)).toBe(true);
    expect(sessionKeepsText({ kind: 'text', path: null, dirty: true }, 0)).toBe(false);
    expect(sessionKeepsText({ ...file, kind: 'big' }, 10)).toBe(false);
  });

  it('keeps the expanded folders inside a root, exactly once each', () => {
    const list = ['/r/a', '/r/a', '/r/A', '/r', '/other/x', 7, '/r/b/c'];
    expect(sessionExpanded('/r', list)).toEqual(['/r/a', '/r/A', '/r/b/c']);
    expect(sessionExpanded('/r', 'nope')).toEqual([]);
    const many = Array.from({ length: 600 }, (_, i) => `/r/${i}`);
    expect(sessionExpanded('/r', new Set(many))).toHaveLength(500);
  });
});

describe('reading a stored session', () => {
  it('refuses a text that is not a JSON object', () => {
    for (const text of ['', '{"docs": [', '[1]', 'null', '"session"']) {
      expect(() => parseSession(text), text).toThrow(UnreadableSession);
    }
  });

  it('reads members of the wrong type as their defaults', () => {
    const { session } = parseSession(
      JSON.stringify({
        folder: 5,
        folders: ['/a', null, '/b'],
        activeIndex: -1,
        split: { otherIndex: '1' },
        recentFiles: Array.from({ length: 20 }, (_, i) => `/f${i}`),
        sidebarVisible: 'yes',
        sidebarWidth: 'wide',
        panelWidths: { git: 320, json: 'x' },
        terminalPinned: 1,
      }),
    );
    expect(session.folder).toBeNull();
    expect(session.folders).toEqual(['/a', '/b']);
    expect(session.activeIndex).toBeNull();
    expect(session.split).toBeNull();
    expect(session.recentFiles).toHaveLength(15);
    expect(session.sidebarVisible).toBe(true);
    expect(session.sidebarWidth).toBe(300);
    expect(session.panelWidths).toEqual({ git: 320 });
    expect(session.terminalPinned).toBe(false);
  });

  it('keeps every kept text and the positions of entries it cannot read', () => {
    const stored = parseSession(
      JSON.stringify({
        docs: [
          { path: '/a.txt', cursor: 3, scrollTop: 12.5, text: 'edited', baseMs: 1000 },
          'garbage',
          { path: 42, text: 'kept anyway', name: 'Untitled-2' },
          { path: null, name: 'Untitled-1' },
          { path: '/big.txt', textFile: 'session-text-3.txt' },
          { path: '/evil.txt', textFile: 'trust.json' },
        ],
        activeIndex: 4,
      }),
    );
    expect(stored.session.docs).toEqual([
      { path: '/a.txt', cursor: 3, scrollTop: 12.5, text: 'edited', baseMs: 1000 },
      { path: null },
      { path: null, text: 'kept anyway', name: 'Untitled-2' },
      { path: null },
      { path: '/big.txt', textFile: 'session-text-3.txt' },
      { path: '/evil.txt' },
    ]);
    expect(stored.session.activeIndex).toBe(4);
    expect(isTextFileName('session-text-3.txt')).toBe(true);
    for (const name of ['session-text-0.txt', 'session-text-1.txt/..', '../session-text-1.txt', 'settings.json']) {
      expect(isTextFileName(name), name).toBe(false);
    }
  });

  it('restores an older file from its open files', () => {
    const stored = parseSession('{"openFiles": ["/a", "/b"], "activePath": "/b"}');
    expect(stored.hasDocs).toBe(false);
    expect(storedEntries(stored)).toEqual([{ path: '/a' }, { path: '/b' }]);
  });

  it('keeps the members of a newer version through a rewrite', () => {
    const stored = parseSession('\uFEFF{"docs": [], "workspaces": [{"id": 1}], "__proto__": {"x": 1}}');
    const rewritten = JSON.parse(sessionText(emptySession(), stored.extra));
    expect(rewritten.workspaces).toEqual([{ id: 1 }]);
    expect(Object.hasOwn(rewritten, '__proto__')).toBe(true);
    expect(Object.keys(rewritten).slice(0, 3)).toEqual(['folder', 'folders', 'explorerExpanded']);
  });
});

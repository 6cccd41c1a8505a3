import { describe, expect, it } from 'vitest';
import { MENU_SEPARATOR } from '../app/ui/PopupMenu';
import { fileMenuItems, type FileMenuProps } from './FileMenu';
import { trashQuestion } from './actions';

const isDir = (p: string) => !p.includes('.');
const base: FileMenuProps = { x: 0, y: 0, paths: [], isDir, pasteDir: null, onClose: () => {} };

function labels(props: Partial<FileMenuProps>, clipboard = 0): string[] {
  return fileMenuItems({ ...base, ...props }, clipboard).map((item) =>
    item === MENU_SEPARATOR ? '—' : `${item.label}${item.hint ? ` [${item.hint}]` : ''}${item.disabled ? ' (off)' : ''}`,
  );
}

describe('the file menu', () => {
  it.each<[string, Partial<FileMenuProps>, number, string[]]>([
    [
      'one file with key texts',
      { paths: ['/r/a.txt'], pasteDir: '/r', keyHints: true },
      0,
      ['Cut [Ctrl+X]', 'Copy [Ctrl+C]', 'Paste [Ctrl+V] (off)', 'Select for Compare', '—', 'Delete [Del]', '—', 'Copy Path', 'Copy File Name', '—', 'Show in Ombrix Explorer', 'Show in File Manager'],
    ],
    [
      'one folder, clipboard of three',
      { paths: ['/r/src'], pasteDir: '/r/src', showInOmbrixExplorer: false },
      3,
      ['Cut', 'Copy', 'Paste 3 items', 'Delete', '—', 'Copy Path', 'Copy Name', '—', 'Show in File Manager', 'Set as Source Control Context'],
    ],
    [
      'two files, nothing moved',
      { paths: ['/r/a.txt', '/r/b.txt'], noMove: true },
      1,
      ['Copy 2 items', 'Compare Selected', '—', 'Copy Paths', 'Copy Names'],
    ],
    ['no paths, only a paste folder', { pasteDir: '/r' }, 1, ['Paste']],
  ])('%s', (_, props, clipboard, expected) => {
    expect(labels(props, clipboard)).toEqual(expected);
  });

  it('titles the paste item with its folder, or why it is off', () => {
    const [on] = fileMenuItems({ ...base, pasteDir: '/r/dest' }, 2);
    const [off] = fileMenuItems({ ...base, pasteDir: '/r/dest' }, 0);
    expect(on !== MENU_SEPARATOR && on.title).toBe('Paste into /r/dest');
    expect(off !== MENU_SEPARATOR && off.title).toBe('Nothing to paste. Copy or cut files first.');
  });

  it('asks about a file, a folder and several entries in their own words', () => {
    expect(trashQuestion(['/r/a.txt'], isDir)).toEqual({ subject: '"a.txt"', detail: 'The file is moved to the Trash.' });
    expect(trashQuestion(['/r/src'], isDir)).toEqual({ subject: 'folder "src"', detail: 'The folder and everything inside it are moved to the Trash.' });
    expect(trashQuestion(['/r/a.txt', '/r/src'], isDir)).toEqual({
      subject: '2 items',
      detail: 'They are moved to the Trash, folders with everything inside them.',
    });
  });
});

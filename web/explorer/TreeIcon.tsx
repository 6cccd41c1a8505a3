// A row's glyph: a folder, open or closed, or a page coloured by the file's extension.

import { File, Folder, FolderOpen } from 'lucide-react';
import { iconColour } from './tree';

export function TreeIcon({ entry, open }: { entry: { name: string; isDir: boolean }; open: boolean }) {
  const colour = `var(${iconColour(entry)})`;
  const Glyph = entry.isDir ? (open ? FolderOpen : Folder) : File;
  return (
    <span className="tree-icon" aria-hidden="true" style={{ color: colour }}>
      <Glyph size={15} />
    </span>
  );
}

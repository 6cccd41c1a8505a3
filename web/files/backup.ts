// Keeping a copy of an application-data file that could not be used, before
// anything is written over it: the user's own text must survive a version that
// cannot read it.

import { joinPath } from '../core/paths';
import { appData } from '../settings';
import { fs } from './api';

/**
 * Copies the file `name` to `name` + ".bak". With the text at hand (the file was
 * read but not understood) it is written as it is; without it (the file could
 * not even be read as UTF-8) the bytes are copied through windows-1252, whose
 * decoder and encoder map all 256 byte values one to one. Answers whether the
 * copy was made.
 */
export async function keepBackup(name: string, text: string | null): Promise<boolean> {
  const backup = `${name}.bak`;
  try {
    if (text !== null) {
      await appData.write(backup, text);
      return true;
    }
    const dir = await appData.path();
    const file = await fs.readText(joinPath(dir, name), 'windows-1252');
    // A byte-order mark wins over the forced encoding, and then the copy would not
    // be byte for byte.
    if (file.encoding !== 'windows-1252' || file.hasBom || file.hadDecodeErrors) return false;
    await fs.writeText(joinPath(dir, backup), file.content, { encoding: 'windows-1252', bom: false });
    return true;
  } catch {
    return false;
  }
}

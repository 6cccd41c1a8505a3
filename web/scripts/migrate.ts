// The older single-file store of scripts ("scripts.json"): read once at start, each
// user script written into the scripts folder unless a file of its name exists, then
// emptied. Any failure ends the move silently; the file is then left for the next start.

import { joinPath } from '../core/paths';
import { fs } from '../files';
import { appData } from '../settings';
import { resolveFolder } from './folder';
import { sanitizeFileName } from './header';

export const LEGACY_SCRIPTS = 'scripts.json';

export async function migrateLegacyScripts(): Promise<void> {
  try {
    const text = await appData.read(LEGACY_SCRIPTS);
    if (text === null) return;
    const list: unknown = JSON.parse(text);
    if (!Array.isArray(list)) return;
    const folder = await resolveFolder('Scripts');
    for (const entry of list) {
      if (!entry || typeof entry !== 'object' || (entry as { builtin?: unknown }).builtin) continue;
      const { name, source } = entry as { name?: unknown; source?: unknown };
      if (typeof source !== 'string') continue;
      const target = joinPath(folder, `${sanitizeFileName(String(name ?? ''))}.js`);
      if (await fs.exists(target)) continue;
      await fs.writeText(target, source);
    }
    await appData.write(LEGACY_SCRIPTS, '');
  } catch {
    // Left as it is: the next start tries again.
  }
}

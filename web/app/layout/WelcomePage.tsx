// The page the first editor pane shows while no document is open: the four ways to
// begin, the most recent files, and how dropped and very large files open.

import { useEffect, useRef } from 'react';
import { FilePlusCorner, FileUp, FolderOpen, Keyboard, type LucideIcon } from 'lucide-react';
import { baseName, dirName, pathKey } from '../../core/paths';
import { appStore } from '../../core/store';
import '../../documents';
import { runCommand } from '../commands';
import { BrandIcon } from './BrandIcon';

/** Most recent rows shown. */
export const RECENT_ROWS = 8;

const ACTIONS: ReadonlyArray<{ title: string; hint: string; Icon: LucideIcon; command: string }> = [
  { title: 'New file', hint: 'Ctrl+N', Icon: FilePlusCorner, command: 'file.new' },
  { title: 'Open file', hint: 'Ctrl+O', Icon: FileUp, command: 'file.open' },
  { title: 'Open folder', hint: 'Ctrl+Shift+O', Icon: FolderOpen, command: 'file.openFolder' },
  { title: 'All commands', hint: 'Ctrl+Shift+P', Icon: Keyboard, command: 'view.commandPalette' },
];

/**
 * The paths in their order without repeats, at most `max`. Paths are compared
 * exactly as the file system names them (case matters, "\" is part of a name); only
 * repeated and trailing separators make no difference. The path is answered as given.
 */
export function distinctPaths(paths: readonly string[], max: number): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const path of paths) {
    if (out.length >= max) break;
    const key = pathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(path);
  }
  return out;
}

export function WelcomePage() {
  const recentFiles = appStore((s) => s.recentFiles);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const focused = document.activeElement;
      if (focused && focused !== document.body && !focused.closest('.editor-stack')) return;
      ref.current?.querySelector<HTMLElement>('.welcome-action')?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  const recent = distinctPaths(recentFiles, RECENT_ROWS);
  return (
    <div className="welcome" ref={ref}>
      <div className="welcome-card">
        <div className="welcome-head">
          <BrandIcon size={56} />
          <div>
            <h1>Ombrix</h1>
            <p className="welcome-tagline">Fast text, code and data editing.</p>
          </div>
        </div>
        <div className="welcome-actions">
          {ACTIONS.map(({ title, hint, Icon, command }) => (
            <button key={command} type="button" className="welcome-action" onClick={() => void runCommand(command)}>
              <Icon size={18} aria-hidden="true" />
              <span className="welcome-action-text">
                <span className="welcome-action-title">{title}</span>
                <span className="welcome-action-hint">{hint}</span>
              </span>
            </button>
          ))}
        </div>
        {recent.length > 0 && (
          <section aria-labelledby="welcome-recent-title">
            <h2 id="welcome-recent-title" className="welcome-section">
              Recent
            </h2>
            <div className="welcome-recent">
              {recent.map((path) => (
                <button
                  key={path}
                  type="button"
                  className="welcome-recent-row"
                  title={path}
                  onClick={() => void runCommand('file.openRecent', path)}
                >
                  <span className="welcome-recent-name">{baseName(path) || path}</span>
                  <span className="welcome-recent-folder">{path.includes('/') ? dirName(path) : ''}</span>
                </button>
              ))}
            </div>
          </section>
        )}
        <p className="welcome-note">
          Drop files anywhere to open them. Files over the large-file threshold open in disk-backed mode.
        </p>
      </div>
    </div>
  );
}

// The tab strip: one tab per open document, in the order of the store's `docs`,
// wrapping onto further lines (no scrolling). Tabs ask for document commands by id
// and never close, compare or reveal anything themselves.

import { useCallback, useState, type KeyboardEvent, type MouseEvent } from 'react';
import {
  Braces,
  Columns2,
  Copy,
  FileCodeCorner,
  FileDiff,
  FileText,
  FolderOpen,
  FolderTree,
  GitGraph,
  GitMerge,
  HardDrive,
  Keyboard,
  RotateCcwClock,
  SquareTerminal,
  X,
} from 'lucide-react';
import { DRAG_REGION_ATTRIBUTE } from '../../core/shell';
import { samePath } from '../../core/paths';
import { appStore } from '../../core/store';
import { runCommand } from '../commands';
import type { DocumentRecord } from '../../files';
import { service } from '../services';
import { MENU_SEPARATOR, PopupMenu, type MenuItem } from '../ui/PopupMenu';

export type TabKeyAction =
  | { kind: 'focus'; index: number }
  | { kind: 'activate' }
  | { kind: 'close' }
  | { kind: 'menu' }
  | null;

/** What a key does on a focused tab. Ctrl chords other than Ctrl+W are left to the application. */
export function tabKeyAction(key: string, ctrl: boolean, index: number, count: number): TabKeyAction {
  if (count <= 0) return null;
  if (ctrl) return key === 'w' || key === 'W' ? { kind: 'close' } : null;
  switch (key) {
    case 'ArrowLeft':
      return { kind: 'focus', index: (index - 1 + count) % count };
    case 'ArrowRight':
      return { kind: 'focus', index: (index + 1) % count };
    case 'Home':
      return { kind: 'focus', index: 0 };
    case 'End':
      return { kind: 'focus', index: count - 1 };
    case 'Enter':
    case ' ':
      return { kind: 'activate' };
    case 'Delete':
      return { kind: 'close' };
    case 'ContextMenu':
      return { kind: 'menu' };
    default:
      return null;
  }
}

/** Focuses the tab at a position (clamped to the tabs there are), without activating it. */
export function focusTab(index: number): void {
  const tabs = document.querySelectorAll<HTMLElement>('.tabs [role="tab"]');
  if (tabs.length === 0) return;
  tabs[Math.max(0, Math.min(tabs.length - 1, index))].focus();
}

/** Runs a document command for one tab's document. */
export function runForDoc(command: string, docId: string): Promise<boolean> {
  return runCommand(command, { docId });
}

export function TabIcon({ doc }: { doc: DocumentRecord }) {
  const props = { size: 14, 'aria-hidden': true, className: 'tab-icon' } as const;
  switch (doc.kind) {
    case 'big':
      return <HardDrive {...props} />;
    case 'terminal':
      return <SquareTerminal {...props} />;
    case 'diff':
      return <FileDiff {...props} />;
    case 'graph':
      return <GitGraph {...props} />;
    case 'merge':
      return <GitMerge {...props} />;
    case 'shortcuts':
      return <Keyboard {...props} />;
  }
  if (doc.language === 'JSON') return <Braces {...props} />;
  if (doc.language === 'Plain Text') return <FileText {...props} />;
  return <FileCodeCorner {...props} />;
}

const PREVIEW_NOTE =
  'Preview: the next file you click in the Explorer replaces this tab. Double-click (or edit the file) to keep it open.';

function tooltip(doc: DocumentRecord, otherPane: boolean): string {
  let text = doc.path ?? doc.name;
  if (doc.preview) text += `\n${PREVIEW_NOTE}`;
  if (otherPane) text += '\nShown in the other pane';
  return text;
}

/** The entries of a tab's context menu, by the document's kind, path and git state. */
export function tabMenuItems(doc: DocumentRecord): Array<MenuItem & object | typeof MENU_SEPARATOR> {
  const forDoc = (command: string) => () => void runForDoc(command, doc.id);
  const icon = (Icon: typeof FileDiff) => <Icon size={14} />;
  const items: MenuItem[] = [
    { label: 'Close', hint: 'Ctrl+W', run: forDoc('file.close') },
    { label: 'Close Others', run: forDoc('file.closeOthers') },
    { label: 'Close All', run: () => void runCommand('file.closeAll') },
  ];
  const text = doc.kind === 'text';
  const path = doc.path;
  if (text) {
    items.push({ label: 'Open to the Side', icon: icon(Columns2), run: forDoc('file.openToSide') }, MENU_SEPARATOR);
    if (path && doc.dirty) items.push({ label: 'Compare with Saved', icon: icon(FileDiff), run: forDoc('compare.withSaved') });
    const candidate = service('compareCandidate')?.() ?? null;
    if (path && candidate && !samePath(candidate, path)) {
      items.push({ label: 'Compare with Selected', icon: icon(FileDiff), run: forDoc('compare.withSelected') });
    }
    if (path) items.push({ label: 'Select for Compare', icon: icon(FileDiff), run: forDoc('compare.selectForCompare') });
    items.push({ label: 'Compare with Clipboard', icon: icon(FileDiff), run: forDoc('compare.withClipboard') });
    const tracked = path && service('repoOf')?.(path) && service('fileStatus')?.(path) !== '?';
    if (tracked) {
      items.push(
        { label: 'Compare with Last Commit', icon: icon(FileDiff), run: forDoc('git.compareWithHead') },
        { label: 'Show File History', icon: icon(RotateCcwClock), run: forDoc('git.fileHistory') },
      );
    }
  }
  if (path) {
    items.push(
      MENU_SEPARATOR,
      { label: 'Copy Path', icon: icon(Copy), run: forDoc('file.copyPath') },
      { label: 'Show in Ombrix Explorer', icon: icon(FolderTree), run: forDoc('file.showInOmbrixExplorer') },
      { label: 'Show in File Manager', icon: icon(FolderOpen), run: forDoc('file.showInWindowsExplorer') },
    );
  }
  return items;
}

export function Tab({ doc, active, index, count }: { doc: DocumentRecord; active: boolean; index: number; count: number }) {
  const otherPane = appStore((s) => s.split?.otherId === doc.id);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button === 0) appStore.getState().setActive(doc.id);
    else if (e.button === 1) {
      e.preventDefault();
      void runForDoc('file.close', doc.id);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    const action = tabKeyAction(e.key, e.ctrlKey, index, count);
    if (!action) return;
    e.preventDefault();
    e.stopPropagation();
    if (action.kind === 'focus') focusTab(action.index);
    else if (action.kind === 'activate') appStore.getState().setActive(doc.id);
    else if (action.kind === 'close') {
      void runForDoc('file.close', doc.id).finally(() => setTimeout(() => focusTab(index), 0));
    } else {
      const box = e.currentTarget.getBoundingClientRect();
      setMenu({ x: box.left, y: box.bottom });
    }
  };

  const classes = ['tab'];
  if (active) classes.push('active');
  if (otherPane) classes.push('other-pane');
  if (doc.dirty) classes.push('dirty');
  if (doc.preview) classes.push('preview');

  return (
    <>
      <div
        role="tab"
        className={classes.join(' ')}
        title={tooltip(doc, otherPane)}
        aria-label={doc.dirty ? `${doc.name}, unsaved changes` : doc.name}
        aria-selected={active}
        data-doc-id={doc.id}
        tabIndex={active ? 0 : -1}
        onMouseDown={onMouseDown}
        onAuxClick={(e) => e.button === 1 && e.preventDefault()}
        onDoubleClick={() => doc.preview && appStore.getState().updateDoc(doc.id, { preview: false })}
        onContextMenu={(e) => {
          e.preventDefault();
          // The menu key opens the menu below the tab on its key press; the context-menu event
          // the browser sends after it must not move the menu to the event's own point.
          if (menu) return;
          setMenu({ x: e.clientX, y: e.clientY });
        }}
        onKeyDown={onKeyDown}
      >
        <TabIcon doc={doc} />
        <span className="tab-name">{doc.name}</span>
        {doc.dirty && <span className="tab-dot" aria-hidden="true" />}
        <button
          type="button"
          className="tab-close"
          title="Close (Ctrl+W)"
          aria-label={`Close ${doc.name}`}
          tabIndex={-1}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => void runForDoc('file.close', doc.id)}
        >
          <X size={13} aria-hidden="true" />
        </button>
      </div>
      {menu && <PopupMenu anchor={menu} items={tabMenuItems(doc)} label={doc.name} iconColumn onClose={closeMenu} />}
    </>
  );
}

export function TabStrip() {
  const docs = appStore((s) => s.docs);
  const activeId = appStore((s) => s.activeId);
  const drag = { [DRAG_REGION_ATTRIBUTE]: '' };
  return (
    <div className="tabs" role="tablist" aria-label="Open documents" {...drag}>
      {docs.map((doc, i) => (
        <Tab key={doc.id} doc={doc} active={doc.id === activeId} index={i} count={docs.length} />
      ))}
    </div>
  );
}

// The in-page file dialog of the browser mode: a path field with completion over a folder
// listing, hidden files and the request's filters, used with the keyboard as much as with
// the mouse. It answers what the system's dialog would.

import { ArrowUp } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { appStore } from '../../core/store';
import { TreeIcon } from '../../explorer';
import { formatBytes } from '../../files';
import { acceptLabel, parentFolder, titleOf, type FileRequest } from './model';
import { useChooser, type ChooserState } from './useChooser';
import { useDialogRequests } from './useDialogRequests';
import './chooser.css';

type KeyHandler = (e: globalThis.KeyboardEvent) => void;

/**
 * The chooser's keys. The host listens on the window in the capture phase, ahead of the
 * page's shortcuts, so that no shortcut of the page behind runs while the chooser is up;
 * typing and the controls' own keys keep their default actions.
 */
function chooserKeys(e: globalThis.KeyboardEvent, c: ChooserState, box: HTMLElement | null): void {
  const handled = () => e.preventDefault();
  const inField = e.target instanceof HTMLInputElement && e.target.classList.contains('chooser-field');
  if (e.key === 'Escape') {
    handled();
    c.cancel();
  } else if (e.key === 'Tab') {
    if (inField && !e.shiftKey && c.canComplete()) {
      handled();
      c.complete();
      return;
    }
    // Focus goes round the chooser's controls, never to the page behind.
    const controls = Array.from(box?.querySelectorAll<HTMLElement>('input, select, button:not(:disabled)') ?? []);
    if (controls.length === 0) return;
    handled();
    const at = controls.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : (at + 1) % controls.length;
    controls[next].focus();
  } else if (inField && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
    handled();
    if (e.altKey && e.key === 'ArrowUp') c.go(parentFolder(c.listing.folder));
    else c.move(e.key === 'ArrowDown' ? 1 : -1);
  } else if (e.key === 'Enter' && (inField || !(e.target instanceof HTMLButtonElement || e.target instanceof HTMLSelectElement))) {
    handled();
    void c.accept();
  }
}

function RowList({ c }: { c: ChooserState }) {
  const listRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    listRef.current?.querySelector('.chooser-row.active')?.scrollIntoView({ block: 'nearest' });
  }, [c.active]);
  let note: string | null = null;
  if (c.listing.error) note = c.listing.error;
  else if (!c.listing.loading && c.rows.length === 0) note = c.listing.entries.length === 0 ? 'This folder is empty.' : 'No matching items.';
  return (
    <div className="chooser-list" role="listbox" aria-label="Folder contents" aria-multiselectable={c.mode === 'files' || c.mode === 'folders'} ref={listRef}>
      {note && <div className={c.listing.error ? 'chooser-note error' : 'chooser-note'}>{note}</div>}
      {c.rows.map((row, i) => (
        <div
          key={row.path}
          role="option"
          aria-selected={c.selected.includes(row.path)}
          className={`chooser-row${c.selected.includes(row.path) ? ' selected' : ''}${i === c.active ? ' active' : ''}`}
          onMouseDown={(e) => e.preventDefault()}
          onClick={(e) => c.pick(i, e.ctrlKey || e.metaKey)}
          onDoubleClick={() => void c.accept(row)}
        >
          <TreeIcon entry={row} open={false} />
          <span className="chooser-name">{row.name}</span>
          <span className="chooser-size">{row.isDir ? '' : formatBytes(row.size)}</span>
          <span className="chooser-time">{new Date(row.modifiedMs).toLocaleString()}</span>
        </div>
      ))}
    </div>
  );
}

function Chooser({ request, close, keys }: { request: FileRequest; close: () => void; keys: { current: KeyHandler | null } }) {
  const c = useChooser(request, close);
  const fieldRef = useRef<HTMLInputElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const title = titleOf(request);
  useEffect(() => {
    const previous = document.activeElement;
    fieldRef.current?.focus();
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    };
  }, []);
  keys.current = (e) => chooserKeys(e, c, boxRef.current);
  return (
    <div className="overlay chooser-overlay">
      <div className="dialog chooser" role="dialog" aria-modal="true" aria-label={title} ref={boxRef}>
        <h2>{title}</h2>
        <div className="chooser-path">
          <button
            type="button"
            className="icon-btn"
            title="Parent folder (Alt+Up)"
            aria-label="Parent folder"
            disabled={c.listing.folder === '/'}
            onClick={() => c.go(parentFolder(c.listing.folder))}
          >
            <ArrowUp size={16} />
          </button>
          <input
            ref={fieldRef}
            className="input chooser-field"
            aria-label={c.mode === 'save' ? 'File name' : 'Location'}
            spellCheck={false}
            value={c.fieldText}
            onChange={(e) => c.type(e.target.value)}
          />
        </div>
        <RowList c={c} />
        <div className="chooser-problem" role="alert">{c.problem}</div>
        <div className="chooser-bottom">
          <label className="dialog-check">
            <input type="checkbox" checked={c.showHidden} onChange={(e) => c.setShowHidden(e.target.checked)} />
            <span>Show hidden files</span>
          </label>
          {c.filters.length > 0 && (
            <select
              className="chooser-filter"
              aria-label="File type"
              value={c.filterIndex}
              onChange={(e) => c.setFilterIndex(Number(e.target.value))}
            >
              {c.filters.map((f, i) => (
                <option key={i} value={i}>
                  {f.name}
                </option>
              ))}
            </select>
          )}
          <div className="actions">
            <button type="button" className="btn" onClick={c.cancel}>
              Cancel
            </button>
            <button type="button" className="btn btn-primary" onClick={() => void c.accept()}>
              {acceptLabel(c.mode)}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}

/** Shows the file dialogs that the program hands to the page, one at a time. */
export function ChooserHost() {
  const { current, done } = useDialogRequests();
  const keys = useRef<KeyHandler | null>(null);
  useEffect(() => {
    const onKeyDown = (e: globalThis.KeyboardEvent) => {
      // A question asked over the chooser (replace the file?) has the keys.
      if (!keys.current || appStore.getState().dialog) return;
      e.stopImmediatePropagation();
      keys.current(e);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);
  useEffect(() => {
    if (!current) keys.current = null;
  }, [current]);
  if (!current) return null;
  return <Chooser key={current.id} request={current} close={() => done(current.id)} keys={keys} />;
}

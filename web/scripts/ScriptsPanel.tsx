// The Scripts side panel: the scripts folder as a tree (the Explorer's tree in its panel
// form) and the run bar under it.

import { Play, Pencil, LoaderCircle, Square } from 'lucide-react';
import { useCallback, useEffect } from 'react';
import { MENU_SEPARATOR, type MenuItem as FileMenuItem } from '../app/ui/PopupMenu';
import { appStore } from '../core/store';
import { activeDoc, type DirListEntry } from '../files';
import { FileTree } from '../explorer';
import { NEW_SCRIPT_EVENT, startPendingNewScript } from './newScript';
import { editScript } from './open';
import { NEW_SCRIPT_TEMPLATE } from './reference';
import { cancelScript, macroBlock, runScriptFile, scriptName } from './run';
import { TimesField, useRepeatTimes } from './TimesField';
import { useRunBar, useScriptsFolder } from './useScriptsPanel';
import './scripts.css';

const LABELS = { newFile: 'New Script', newFolder: 'New Script Folder', filePlaceholder: 'script name', folderPlaceholder: 'script folder name' };
const isScriptFile = (path: string) => /\.js$/i.test(path);

/** A new file's name and text: ".js" unless the name has an extension of letters and digits. */
export function newScriptFile(name: string): { name: string; content: string } {
  return { name: /\.[A-Za-z0-9]+$/.test(name) ? name : `${name}.js`, content: NEW_SCRIPT_TEMPLATE };
}

// Why the menu's Run can't run this file now, or null.
function runBlock(path: string): string | null {
  const s = appStore.getState();
  const doc = activeDoc(s);
  if (doc?.kind !== 'text') return 'Open a text document to run scripts';
  const macro = macroBlock();
  if (macro !== null) return macro;
  if (s.scriptRun !== null) return 'A script is running';
  if (doc.path === path) return 'This tab is the script itself: go to the document it should change';
  return null;
}

function menuLead(entry: DirListEntry, close: () => void): FileMenuItem[] {
  const items: FileMenuItem[] = [];
  if (isScriptFile(entry.path)) {
    const doc = activeDoc(appStore.getState());
    const blocked = runBlock(entry.path);
    items.push({
      label: 'Run',
      disabled: blocked !== null,
      title: blocked ?? `Run on ${doc?.name ?? 'the current document'}`,
      run: () => {
        close();
        void runScriptFile(entry.path, 'once');
      },
    });
  }
  items.push({
    label: 'Edit',
    hint: 'Enter',
    title: 'Open in a tab',
    run: () => {
      close();
      void editScript(entry.path);
    },
  });
  items.push(MENU_SEPARATOR);
  return items;
}

function RunBar() {
  const bar = useRunBar();
  const repeat = useRepeatTimes();
  const run = (mode: 'once' | 'toEnd' | { times: number }) => bar.selected && void runScriptFile(bar.selected, mode);
  const off = bar.blocked !== null;
  return (
    <div className="scripts-runbar">
      <div className="scripts-runbar-text">
        {bar.running !== null ? (
          <>
            <LoaderCircle size={13} className="scripts-spin" aria-hidden="true" />
            <span>Running {bar.running}…</span>
          </>
        ) : bar.selected !== null ? (
          <span title={bar.selected}>
            <b>{scriptName(bar.selected)}</b>
            {bar.restriction !== null && <span className="scripts-dim"> · {bar.restriction}</span>}
            {bar.docName !== null && <span className="scripts-dim"> → {bar.docName}</span>}
          </span>
        ) : (
          <span className="scripts-dim">Select a script to run it. Double-click to edit.</span>
        )}
      </div>
      <div className="scripts-runbar-buttons">
        {bar.running !== null ? (
          <button type="button" className="btn btn-danger" title="Cancel the running script" onClick={cancelScript}>
            <Square size={12} aria-hidden="true" /> Cancel
          </button>
        ) : (
          <button type="button" className="btn btn-primary" disabled={off} title={bar.blocked ?? 'Run once (Ctrl+Shift+Enter)'} onClick={() => run('once')}>
            <Play size={12} aria-hidden="true" /> Run
          </button>
        )}
        <button
          type="button"
          className="btn"
          disabled={bar.selected === null}
          title={bar.selected === null ? 'Select a script' : 'Open the script in a tab'}
          onClick={() => bar.selected && void editScript(bar.selected)}
        >
          <Pencil size={12} aria-hidden="true" /> Edit
        </button>
        <TimesField repeat={repeat} label="How many times to run" />
        <button
          type="button"
          className="btn"
          disabled={off}
          title={bar.blocked ?? 'Run the script this many times in a row'}
          onClick={() => run({ times: repeat.times })}
        >
          ×{repeat.times.toLocaleString()}
        </button>
        <button type="button" className="btn" disabled={off} title={bar.blocked ?? 'Repeat until the script stops changing the document or selection'} onClick={() => run('toEnd')}>
          To end
        </button>
      </div>
    </div>
  );
}

export function ScriptsPanel() {
  const { folder, error } = useScriptsFolder();
  useEffect(() => {
    if (folder !== null) startPendingNewScript();
  }, [folder]);
  const onSelect = useCallback((entry: DirListEntry) => {
    if (isScriptFile(entry.path)) appStore.getState().set({ activeScriptId: entry.path });
  }, []);
  const onActivate = useCallback((entry: DirListEntry) => {
    void editScript(entry.path);
    return true;
  }, []);
  return (
    <div className="scripts-panel">
      {folder === null ? (
        <>
          <div className="sidebar-header">
            <span className="sidebar-title">Scripts</span>
          </div>
          <p className="explorer-note">{error ?? 'Looking for the scripts folder…'}</p>
        </>
      ) : (
        <FileTree
          root={folder}
          panel="scripts"
          title="Scripts"
          labels={LABELS}
          newFile={newScriptFile}
          newFileEvent={NEW_SCRIPT_EVENT}
          menuLead={menuLead}
          onSelect={onSelect}
          onActivate={onActivate}
        />
      )}
      <RunBar />
    </div>
  );
}

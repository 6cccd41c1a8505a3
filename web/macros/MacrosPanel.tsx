// The Macros side panel: the folder, reload and record buttons, the list of macros with
// their names, and for the selected one its play buttons and its steps.

import { Circle, Copy, FolderOpen, Pause, Play, RefreshCw, Save, Square, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { runCommand } from '../app/commands';
import { openDialog } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { persistSettings } from '../settings';
import { TimesField, useRepeatTimes } from '../scripts';
import { playBlock, playFromUser } from './actions';
import { deleteMacro, loadMacros, saveMacro } from './files';
import { stopPlayback, togglePause } from './playback';
import type { Macro } from './state';
import { MACRO_SUFFIX, newMacroId, stepCount } from './steps';
import { StepEditor } from './StepEditor';
import { sanitizeFileName } from '../scripts';
import './macros.css';

const s = () => appStore.getState();

function update(id: string, change: Partial<Macro>): void {
  s().set({ macros: s().macros.map((m) => (m.id === id ? { ...m, ...change, unsaved: true } : m)) });
}

function savedAs(macro: Macro): string | null {
  const file = macro.path !== undefined ? macro.path.slice(macro.path.lastIndexOf('/') + 1) : `${sanitizeFileName(macro.name)}${MACRO_SUFFIX}`;
  return file === `${macro.name}${MACRO_SUFFIX}` ? null : file;
}

async function chooseFolder(): Promise<void> {
  const chosen = await openDialog({ directory: true, title: 'Macros folder' });
  if (typeof chosen !== 'string') return;
  s().updateSettings({ macrosDir: chosen });
  persistSettings();
}

async function reload(): Promise<void> {
  const n = await loadMacros('reload');
  if (n !== null) s().toast(`Loaded ${n.toLocaleString()} macro${n === 1 ? '' : 's'} from ${s().macrosFolder ?? ''}`, 'info', 2000);
}

function Header() {
  const folder = appStore((st) => st.macrosFolder);
  const recording = appStore((st) => st.recording);
  const playing = appStore((st) => st.macroPlaying);
  const steps = appStore((st) => st.recordingSteps);
  const textDoc = appStore((st) => activeDoc(st)?.kind === 'text');
  const recordTitle = recording ? `Stop recording (${steps} steps) — Ctrl+Shift+R` : textDoc ? 'Record new macro (Ctrl+Shift+R)' : 'Open a text document to record a macro';
  return (
    <div className="sidebar-header">
      <span className="sidebar-title">Macros</span>
      <span className="macro-header-tools">
        <button type="button" className="icon-btn xs" title={`Macros folder: ${folder ?? ''}\nClick to choose a different folder`} aria-label="Macros folder" onClick={() => void chooseFolder()}>
          <FolderOpen size={14} />
        </button>
        <button type="button" className="icon-btn xs" title="Reload macros from the folder" aria-label="Reload macros from the folder" disabled={recording || playing} onClick={() => void reload()}>
          <RefreshCw size={14} />
        </button>
        <button
          type="button"
          className={`icon-btn xs macro-record${recording ? ' on' : ''}`}
          title={recordTitle}
          aria-label={recordTitle}
          disabled={!recording && (!textDoc || playing)}
          onClick={() => void runCommand('macro.toggleRecord')}
        >
          {recording ? <Square size={13} /> : <Circle size={13} />}
        </button>
      </span>
    </div>
  );
}

function Card({ macro, selected }: { macro: Macro; selected: boolean }) {
  const [name, setName] = useState<string | null>(null);
  const file = savedAs(macro);
  const commit = () => {
    if (name !== null && name.trim() !== '' && name !== macro.name) update(macro.id, { name: name.trim() });
    setName(null);
  };
  return (
    <li className={`macro-card${selected ? ' selected' : ''}`} onClick={() => s().set({ activeMacroId: macro.id })}>
      <div className="macro-card-line">
        <input
          className="macro-name"
          aria-label={`Name${macro.unsaved ? ' (unsaved)' : ''}`}
          title={macro.unsaved ? 'Unsaved — click Save to keep it' : 'Click to rename'}
          value={name ?? macro.name}
          onFocus={() => s().set({ activeMacroId: macro.id })}
          onChange={(e) => setName(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Enter' || e.key === 'Escape') {
              if (e.key === 'Escape') setName(null);
              (e.target as HTMLInputElement).blur();
            }
          }}
        />
        {macro.unsaved && (
          <span className="macro-dot" title="Unsaved">
            •
          </span>
        )}
        <span className="macro-count">{stepCount(macro.steps.length)}</span>
      </div>
      {file !== null && <div className="macro-file">Saved as {file}</div>}
    </li>
  );
}

function Selected({ macro }: { macro: Macro }) {
  const playing = appStore((st) => st.macroPlaying);
  const paused = appStore((st) => st.macroPaused);
  const recording = appStore((st) => st.recording);
  const target = appStore((st) => st.recordTargetId);
  const steps = appStore((st) => st.recordingSteps);
  appStore((st) => st.activeId);
  const repeat = useRepeatTimes();
  const block = playBlock();
  const playTitle = recording ? 'Stop recording first' : block === 'open a text document' ? 'Open a text document to play macros' : 'Play once (Ctrl+Shift+M)';
  const intoThis = recording && target === macro.id;
  const textDoc = activeDoc(s())?.kind === 'text';
  return (
    <div className="macro-selected">
      <div className="macro-actions">
        {playing ? (
          <>
            <button type="button" className="btn" onClick={togglePause}>
              {paused ? <Play size={12} aria-hidden="true" /> : <Pause size={12} aria-hidden="true" />} {paused ? 'Resume' : 'Pause'}
            </button>
            <button type="button" className="btn btn-danger" title="Stop playback (Shift+Esc)" onClick={stopPlayback}>
              <Square size={12} aria-hidden="true" /> Stop
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-primary" disabled={block !== null} title={playTitle} onClick={() => void playFromUser(macro)}>
            <Play size={12} aria-hidden="true" /> Play
          </button>
        )}
        <span className="macro-spacer" />
        <button
          type="button"
          className="icon-btn xs"
          disabled={!macro.unsaved}
          title={macro.unsaved ? 'Save macro to the macros folder (unsaved changes)' : 'Saved'}
          aria-label="Save macro"
          onClick={() => void saveMacro(macro)}
        >
          <Save size={14} />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Duplicate"
          aria-label="Duplicate"
          onClick={() => {
            const copy: Macro = { id: newMacroId(), name: `${macro.name} (copy)`, steps: macro.steps.map((st) => ({ ...st })), createdAt: Date.now(), unsaved: true };
            const list = [...s().macros];
            list.splice(list.findIndex((m) => m.id === macro.id) + 1, 0, copy);
            s().set({ macros: list, activeMacroId: copy.id });
          }}
        >
          <Copy size={14} />
        </button>
        <button type="button" className="icon-btn xs" title="Delete macro file" aria-label="Delete macro file" onClick={() => void deleteMacro(macro)}>
          <Trash2 size={14} />
        </button>
      </div>
      <div className="macro-actions">
        <TimesField repeat={repeat} label="How many times to play" />
        <button type="button" className="btn" disabled={block !== null} title="Play the macro this many times in a row" onClick={() => void playFromUser(macro, { times: repeat.times })}>
          Play ×{repeat.times.toLocaleString()}
        </button>
        <button type="button" className="btn" disabled={block !== null} title="Repeat until the cursor reaches the last line or stops moving down" onClick={() => void playFromUser(macro, 'toEnd')}>
          To end
        </button>
      </div>
      <div className="macro-steps-head">
        <span>
          Steps <span className="macro-dim">— edit, reorder or delete</span>
        </span>
        {intoThis ? (
          <button type="button" className="btn btn-danger" title="Stop recording and append the steps (Ctrl+Shift+R)" onClick={() => void runCommand('macro.toggleRecord')}>
            Stop ({steps})
          </button>
        ) : (
          <button
            type="button"
            className="btn"
            disabled={!textDoc || recording || playing}
            title={textDoc ? 'Record more steps and append them to this macro' : 'Open a text document to record'}
            onClick={() => void runCommand('macro.recordInto', macro.id)}
          >
            Record more
          </button>
        )}
      </div>
      <StepEditor steps={macro.steps} onChange={(next) => update(macro.id, { steps: next })} />
    </div>
  );
}

export function MacrosPanel() {
  const macros = appStore((st) => st.macros);
  const activeId = appStore((st) => st.activeMacroId);
  const recording = appStore((st) => st.recording);
  const steps = appStore((st) => st.recordingSteps);
  const selected = macros.find((m) => m.id === activeId);
  return (
    <div className="macros-panel">
      <Header />
      <div className="macros-body">
        {recording && (
          <p className="macro-recording">
            Recording… {stepCount(steps)} captured. Press <kbd className="macro-kbd">Ctrl+Shift+R</kbd> to stop.
          </p>
        )}
        {macros.length === 0 ? (
          <div className="macro-empty">
            <p>No macros yet.</p>
            <p className="macro-dim">Record one with the ● button, then save it to keep it.</p>
          </div>
        ) : (
          <ul className="macro-list">
            {macros.map((m) => (
              <Card key={m.id} macro={m} selected={m.id === activeId} />
            ))}
          </ul>
        )}
        {selected && <Selected macro={selected} />}
      </div>
    </div>
  );
}

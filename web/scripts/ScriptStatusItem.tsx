// The status-bar item of a running script, with its cancel button.

import { LoaderCircle, X } from 'lucide-react';
import { appStore } from '../core/store';
import { cancelScript } from './run';

export function ScriptStatusItem() {
  const run = appStore((s) => s.scriptRun);
  if (!run) return null;
  return (
    <span className="status-item accent script-status" title={`Running script "${run.name}"`}>
      <LoaderCircle size={12} className="scripts-spin" aria-hidden="true" /> SCRIPT
      <button type="button" className="status-mini" title="Cancel script" aria-label="Cancel script" onClick={cancelScript}>
        <X size={11} aria-hidden="true" />
      </button>
    </span>
  );
}

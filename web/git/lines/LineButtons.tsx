// The line buttons of a git compare tab's tool bar: act on the selected lines of the right side.

import { useDiff } from '../../compare';
import { appStore } from '../../core/store';
import { applySelection, linesPickable, selectedLines, type LineMode } from './apply';
import { useLinesTick } from './bars';
import { gitInfoOf } from './sessions';

interface LineButton {
  mode: LineMode;
  label: string;
  short: string;
  title: string;
  danger?: boolean;
}

const CHANGES: LineButton[] = [
  { mode: 'stage', label: 'Stage Selected Lines', short: 'Stage Lines', title: 'Stage the selected lines of the right side (Ctrl+K L)' },
  {
    mode: 'discard',
    label: 'Discard Selected Lines',
    short: 'Discard Lines',
    title: 'Discard the selected lines of the right side… (asks first)',
    danger: true,
  },
];
const STAGED: LineButton[] = [
  { mode: 'unstage', label: 'Unstage Selected Lines', short: 'Unstage Lines', title: 'Unstage the selected lines of the right side (Ctrl+K N)' },
];

export function LineButtons({ tabId }: { tabId: string }) {
  const session = useDiff((s) => s.sessions[tabId]);
  const busy = appStore((s) => s.git.busy !== null);
  useLinesTick((t) => t[tabId] ?? 0);
  const info = gitInfoOf(session);
  if (!session || !info || session.swapped || !linesPickable(session)) return null;
  const none = selectedLines(tabId).length === 0;
  return (
    <div className="compare-git-lines" role="group" aria-label="Selected lines">
      {(info.staged ? STAGED : CHANGES).map((b) => (
        <button
          key={b.mode}
          className={b.danger ? 'btn compare-git-btn danger' : 'btn compare-git-btn'}
          title={b.title}
          aria-label={b.label}
          disabled={busy || none}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => void applySelection(tabId, b.mode)}
        >
          {b.short}
        </button>
      ))}
    </div>
  );
}

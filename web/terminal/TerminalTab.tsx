// The body of a terminal tab in the editor area: its view, shown focused whenever the
// tab becomes visible.

import { useEffect } from 'react';
import { lazyView } from '../app/ui/lazyView';
import type { DocumentRecord } from '../files';
import { tabView } from './tabs';
import { TerminalMount } from './TerminalMount';
import { loadViews } from './views';

/** The tab's body, drawn once the terminal view's code is in. */
export const TerminalTab = lazyView(() => loadViews().then(() => TerminalTabBody), 'terminal');

function TerminalTabBody({ doc, visible }: { doc: DocumentRecord; visible: boolean }) {
  const view = tabView(doc);
  useEffect(() => {
    if (visible) requestAnimationFrame(() => view?.shown(true));
  }, [view, visible]);
  if (!view) return null;
  return (
    <div className="terminal-tab">
      <TerminalMount id={doc.id} visible={visible} />
    </div>
  );
}

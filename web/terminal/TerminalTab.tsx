// The body of a terminal tab in the editor area: its view, shown focused whenever the
// tab becomes visible.

import { useEffect } from 'react';
import type { DocumentRecord } from '../files';
import { tabView } from './tabs';
import { TerminalMount } from './TerminalMount';

export function TerminalTab({ doc, visible }: { doc: DocumentRecord; visible: boolean }) {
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

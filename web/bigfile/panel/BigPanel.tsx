// The find bar and the filter list of one large-file viewer, in the slot the
// viewer gives them. The filter list sits under the line list (by its style's
// order), the find bar floats over the list's top right.

import { useEffect, useState } from 'react';
import { editor } from '../../editor';
import { BigFindBar } from './BigFindBar';
import type { BigPanelProps } from '../controller';
import { LineFilterPanel } from './LineFilterPanel';
import './panel.css';

export function BigPanel({ doc, viewer, filterOpen, setFilterOpen, lang, grid, rowHeight }: BigPanelProps) {
  const [version, setVersion] = useState(0);
  const [growth, setGrowth] = useState<{ total: number; seq: number } | null>(null);

  useEffect(() => {
    const offs = [
      viewer.onEdited(() => setVersion((v) => v + 1)),
      viewer.onAppended((appended) => {
        if (appended.filterTotal !== null) {
          const total = appended.filterTotal;
          setGrowth((g) => ({ total, seq: (g?.seq ?? 0) + 1 }));
        }
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [viewer]);

  return (
    <>
      <BigFindBar doc={doc} viewer={viewer} focusList={() => editor.focus()} onReplaced={() => setVersion((v) => v + 1)} />
      {filterOpen && (
        <LineFilterPanel
          doc={doc}
          lang={lang}
          rowH={rowHeight}
          version={version}
          growth={growth}
          grid={grid}
          onJump={(line) => viewer.revealLine(line + 1)}
          onClose={() => {
            setFilterOpen(false);
            editor.focus();
          }}
        />
      )}
    </>
  );
}

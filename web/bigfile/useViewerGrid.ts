// The grid of a comma- or tab-separated file in the viewer: the first line as
// the pinned header, and column widths fitted to the lines drawn. The widths
// only grow while the viewer is open, so the grid does not jump while scrolling.

import { useRef } from 'react';
import { fitColumnWidths, splitFields, type Field, type GridSeparator } from './colour';
import type { PageCache } from './pageCache';

export interface ViewerGrid {
  /** The header's fields, when the grid is shown and the first line is read. */
  header: Field[] | null;
  widths: readonly number[];
}

export function useViewerGrid(cache: PageCache, separator: GridSeparator | null, shown: boolean, firstDrawn: number, endDrawn: number): ViewerGrid {
  const widthsRef = useRef<readonly number[]>([]);
  const firstLine = shown ? cache.line(0) : undefined;
  const header = separator !== null && firstLine !== undefined ? splitFields(firstLine, separator) : null;
  if (shown && separator !== null) {
    const fields: Field[][] = header ? [header] : [];
    for (let line = firstDrawn; line < endDrawn; line++) {
      const text = cache.line(line);
      if (text !== undefined) fields.push(splitFields(text, separator));
    }
    widthsRef.current = fitColumnWidths(widthsRef.current, fields);
  }
  return { header, widths: widthsRef.current };
}

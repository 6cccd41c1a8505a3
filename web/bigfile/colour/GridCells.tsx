import type { Field } from './grid';
import { looksNumeric, MIN_CELL_CHARS } from './grid';
import type { TextRange } from './segments';
import './colour.css';

function overlaps(field: Field, hit: TextRange): boolean {
  if (hit.start === hit.end) return hit.start >= field.start && hit.start <= field.end;
  return hit.start < field.end && hit.end > field.start;
}

/** One line of a comma- or tab-separated file as cells of the grid's column widths. */
export function GridCells({ fields, widths, hit }: { fields: readonly Field[]; widths: readonly number[]; hit: TextRange | null }) {
  return (
    <>
      {fields.map((field, column) => {
        const width = widths[column] ?? MIN_CELL_CHARS;
        let cls = 'big-cell';
        if (looksNumeric(field.text)) cls += ' num';
        if (hit && overlaps(field, hit)) cls += ' hit';
        return (
          <span
            key={column}
            className={cls}
            style={{ width: `calc(${width + 2}ch + 1px)` }}
            title={field.text.length > width ? field.text : undefined}
          >
            {field.text}
          </span>
        );
      })}
    </>
  );
}

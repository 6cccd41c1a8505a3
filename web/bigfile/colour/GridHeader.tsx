import type { Field } from './grid';
import { GridCells } from './GridCells';

/** The file's first line as the grid's header row, pinned above the rows it names. */
export function GridHeader({ fields, widths, rowH, className = '' }: { fields: readonly Field[]; widths: readonly number[]; rowH: number; className?: string }) {
  return (
    <div
      className={`big-row big-grid-head${className ? ` ${className}` : ''}`}
      style={{ height: rowH, lineHeight: `${rowH}px` }}
      title="The file's first line, shown as the header"
    >
      <span className="big-ln">1</span>
      <span className="big-text big-grid-cells">
        <GridCells fields={fields} widths={widths} hit={null} />
      </span>
    </div>
  );
}

// One row's lane cell: the lines that pass, end in, leave or are cut short at the row, drawn
// from its layout record as an SVG image 26 px high and as wide as the whole graph, shifted by
// the sideways offset inside a cell that shows at most 16 lanes.

import { memo } from 'react';
import type { GraphRow } from './lanes';

export const ROW_HEIGHT = 26;
export const LANE_WIDTH = 12;
export const VISIBLE_LANES = 16;
const MID = ROW_HEIGHT / 2;

const x = (k: number) => k * LANE_WIDTH + LANE_WIDTH / 2;
const laneClass = (k: number) => `lane-c${k % 8}`;

/** A path of the lines that pass a row, one for each colour (lane 0 alone when it is dashed). */
interface ThroughPath {
  key: string;
  className: string;
  d: string;
  dashed: boolean;
}

/** The passing lines as a few paths instead of an element each: wide graphs draw many rows a frame. */
function throughPaths(through: readonly number[], dashedFirst: boolean): ThroughPath[] {
  const byColour: string[] = [];
  const paths: ThroughPath[] = [];
  for (const k of through) {
    const segment = `M${x(k)} 0V${ROW_HEIGHT}`;
    if (k === 0 && dashedFirst) {
      paths.push({ key: 'dashed', className: laneClass(0), d: segment, dashed: true });
      continue;
    }
    const c = k % 8;
    byColour[c] = byColour[c] === undefined ? segment : byColour[c] + segment;
  }
  byColour.forEach((d, c) => {
    if (d !== undefined) paths.push({ key: `t${c}`, className: `lane-c${c}`, d, dashed: false });
  });
  return paths;
}

/** How the uncommitted row's dashes reach a row: its own row, a row its line passes, or none. */
export type UncommittedMode = 'row' | 'line' | null;

export interface GraphLanesProps {
  row: GraphRow;
  width: number;
  offset: number;
  head: boolean;
  stash: boolean;
  uncommitted: UncommittedMode;
}

/** The cell's width: the graph's width up to 16 lanes. */
export function laneCellWidth(width: number): number {
  return Math.min(VISIBLE_LANES, width) * LANE_WIDTH + LANE_WIDTH / 2;
}

export const GraphLanes = memo(function GraphLanes({ row, width, offset, head, stash, uncommitted }: GraphLanesProps) {
  const { col } = row;
  const cx = x(col);
  const dashedLine = (k: number) => (uncommitted === 'line' && k === 0 ? '3 3' : undefined);
  const fullWidth = width * LANE_WIDTH + LANE_WIDTH / 2;
  const cellWidth = laneCellWidth(width);
  const fadeLeft = offset > 0.01;
  const fadeRight = width > VISIBLE_LANES && offset + VISIBLE_LANES < width - 0.01;
  const fade = fadeLeft || fadeRight ? ` fade${fadeLeft ? '-left' : ''}${fadeRight ? '-right' : ''}` : '';
  return (
    <div className={`graph-lanes${fade}`} style={{ width: cellWidth }} aria-hidden="true">
      <svg width={fullWidth} height={ROW_HEIGHT} style={offset > 0 ? { transform: `translateX(${-offset * LANE_WIDTH}px)` } : undefined}>
        {throughPaths(row.through, uncommitted === 'line').map((p) => (
          <path key={p.key} className={p.className} d={p.d} strokeDasharray={p.dashed ? '3 3' : undefined} />
        ))}
        {row.into.map((k) =>
          k === col ? (
            <line key={`i${k}`} className={laneClass(k)} x1={cx} y1={0} x2={cx} y2={MID} strokeDasharray={dashedLine(k)} />
          ) : (
            <path key={`i${k}`} className={laneClass(k)} d={`M${x(k)} 0 Q${x(k)} ${MID} ${cx} ${MID}`} strokeDasharray={dashedLine(k)} />
          ),
        )}
        {row.cut.map((k) => (
          <g key={`c${k}`} className={laneClass(k)}>
            <line x1={x(k)} y1={0} x2={x(k)} y2={10} />
            <polyline className="arrow" points={`${x(k) - 3},9 ${x(k)},14 ${x(k) + 3},9`} />
          </g>
        ))}
        {row.from.length > 0 && (
          <g className={laneClass(col)}>
            <polyline className="arrow" points={`${cx + 4},4 ${cx + 7},0 ${cx + 10},4`} />
            <path d={`M${cx + 7} 1 Q${cx + 7} ${MID} ${cx} ${MID}`} />
          </g>
        )}
        {row.out.map((k) =>
          k === col ? (
            <line
              key={`o${k}`}
              className={laneClass(k)}
              x1={cx}
              y1={MID}
              x2={cx}
              y2={ROW_HEIGHT}
              strokeDasharray={uncommitted === 'row' ? '3 3' : undefined}
            />
          ) : (
            <path key={`o${k}`} className={laneClass(k)} d={`M${cx} ${MID} Q${x(k)} ${MID} ${x(k)} ${ROW_HEIGHT}`} />
          ),
        )}
        <circle
          className={`dot ${laneClass(col)}${head ? ' head' : ''}${stash ? ' stash' : ''}${uncommitted === 'row' ? ' hollow' : ''}`}
          cx={cx}
          cy={MID}
          r={head ? 4.5 : 3.5}
        />
      </svg>
    </div>
  );
});

// Line colouring and the grid view of the large-file viewer: pure functions of
// one line's text, and the two pieces that draw them.

export { detectLineKind, type LineKind } from './kinds';
export { COLOUR_LIMIT_CHARS, tokenizeLine } from './tokenize';
export type { Token } from './token';
export { mergeTokens, type Segment, type TextRange } from './segments';
export { byteSpanToText, clipLongLine, LONG_LINE_CHARS, showCarriageReturns } from './linePositions';
export { fitColumnWidths, gridSeparator, looksNumeric, splitFields, type Field, type GridSeparator } from './grid';
export { ColouredText } from './ColouredText';
export { GridCells } from './GridCells';
export { useLineKind } from './useLineKind';
export { GridHeader } from './GridHeader';

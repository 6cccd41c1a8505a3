// The large-file find bar and filter list: their component for the viewer's
// panel slot and the state the viewer keeps for them.

export { BigPanel } from './BigPanel';
export { LineFilterPanel, type FilterGrid, type LineFilterPanelProps } from './LineFilterPanel';
export { BigFindBar } from './BigFindBar';
export { CLOSED_FIND, restoredFind, type BigFindState } from './findState';

// The bus events the large-file viewer sends to the floors above it.

/** The viewer found its file rewritten (a rotated log): the documents reopen the tab's file. Payload: the tab id. */
export const BIG_RELOAD_EVENT = 'big.reload';

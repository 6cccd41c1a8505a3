// How tall a find or replace field is: one row, or as many as its text has
// lines, up to five.

const MAX_QUERY_ROWS = 5;

export function rowsOf(text: string): number {
  if (!/[\r\n]/.test(text)) return 1;
  return Math.min(MAX_QUERY_ROWS, text.split(/\r\n|\r|\n/).length);
}

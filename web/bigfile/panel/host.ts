// What the find bar and the filter list need of the viewer they sit in.

/** Lines that follow mode found appended, with the filter's new count. */
export interface AppendedLines {
  fromLine: number;
  totalLines: number;
  filterTotal: number | null;
}

export type FindRequest = { kind: 'open'; replace: boolean } | { kind: 'next' } | { kind: 'prev' };

/** The viewer's side: 1-based lines, UTF-16 columns. */
export interface PanelHost {
  revealLine(line: number, select?: { fromCol: number; toCol: number }): void;
  refresh(): void;
  setHitLines(lines: ReadonlySet<number> | null): void;
  onAppended(listener: (appended: AppendedLines) => void): () => void;
  onEdited(listener: () => void): () => void;
  onFindRequest(listener: (request: FindRequest) => void): () => void;
  onEscape(listener: () => boolean): () => void;
  findState(): unknown;
  setFindState(state: unknown): void;
}

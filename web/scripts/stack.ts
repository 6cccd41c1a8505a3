// Turning a worker's error text into what the user reads: the script's own line and
// column (the wrapper's lines subtracted) and a stack without the runner's frames.

/** A cleaned error: its message, the script line and column when known, and the stack to show. */
export interface CleanStack {
  message: string;
  line: number | null;
  column: number | null;
  text: string;
}

const SCRIPT_PLACE = /<anonymous>:(\d+):(\d+)/;
const SCRIPT_PLACES = /<anonymous>:(\d+):(\d+)/g;
// Frames of the runner, of a worker or web address, or of the message handler.
const NOISE = /scriptRunner|onRunMessage|blob:|https?:\/\/|onmessage|ombrix:\/\//;

export function cleanStack(stack: string, offset: number): CleanStack {
  const lines = stack.split('\n');
  const message = lines[0].trim() || 'Script error';
  let line: number | null = null;
  let column: number | null = null;
  const place = SCRIPT_PLACE.exec(stack);
  if (place) {
    const at = Number(place[1]) - offset;
    if (at >= 1) {
      line = at;
      column = Number(place[2]);
    }
  }
  const kept = lines
    .slice(1)
    .filter((l) => SCRIPT_PLACE.test(l) || !NOISE.test(l))
    .map((l) =>
      l
        .replace(/\(eval at [^(]*\([^)]*\), /g, '(')
        .replace(SCRIPT_PLACES, (_m, l1: string, c1: string) => `script:${Math.max(1, Number(l1) - offset)}:${c1}`)
        .replace(/at eval\b/g, 'at script'),
    )
    .filter((l) => l.trim() !== '');
  return { message, line, column, text: [message, ...kept].join('\n') };
}

/** The error text of a worker's error event, in the form of a thrown error's stack. */
export function workerErrorText(message: string, line: number, column: number): string {
  const text = message.replace(/^Uncaught /, '');
  return line > 0 ? `${text}\n    at <anonymous>:${line}:${column}` : text;
}

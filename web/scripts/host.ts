// The page's side of the script frame: a hidden frame sandboxed to scripts alone (an
// opaque origin: none of the page's storage, cookies or objects), loaded from the program,
// which serves it with a policy that allows no network. A run hands the frame the
// worker's code and the run message and waits for the one answer. Ending a run early
// removes the frame, which ends its worker however busy it is; the next run makes a new one.

const HOST_DOCUMENT = 'script-host.html';
const READY_WAIT_MS = 15_000;

/** What came back from the frame for one run. */
export type HostAnswer =
  | { kind: 'message'; data: unknown; address: string | null }
  | { kind: 'error'; message: string; line: number; column: number; address: string | null };

interface Frame {
  element: HTMLIFrameElement;
  ready: Promise<void>;
}

let frame: Frame | null = null;
let serial = 0;
const waiting = new Map<number, (answer: HostAnswer) => void>();

function onMessage(event: MessageEvent): void {
  if (!frame || event.source !== frame.element.contentWindow) return;
  const data = event.data as { type?: unknown; serial?: unknown } | null;
  if (!data || typeof data !== 'object' || data.type !== 'answer' || typeof data.serial !== 'number') return;
  const settle = waiting.get(data.serial);
  if (!settle) return;
  waiting.delete(data.serial);
  const raw = data as Record<string, unknown>;
  const address = typeof raw.address === 'string' ? raw.address : null;
  if (raw.kind === 'error')
    settle({
      kind: 'error',
      message: String(raw.message ?? 'Script error'),
      line: Number(raw.line) || 0,
      column: Number(raw.column) || 0,
      address,
    });
  else settle({ kind: 'message', data: raw.data, address });
}

function makeFrame(): Frame {
  const element = document.createElement('iframe');
  element.setAttribute('sandbox', 'allow-scripts');
  element.setAttribute('aria-hidden', 'true');
  element.tabIndex = -1;
  element.className = 'script-host';
  element.style.cssText = 'position:absolute;width:0;height:0;border:0;visibility:hidden';
  element.src = new URL(HOST_DOCUMENT, document.baseURI).href;
  const ready = new Promise<void>((resolve, reject) => {
    const timer = setTimeout(() => {
      window.removeEventListener('message', onReady);
      reject(new Error('the script runner did not start'));
    }, READY_WAIT_MS);
    function onReady(event: MessageEvent): void {
      if (event.source !== element.contentWindow || (event.data as { type?: unknown })?.type !== 'ready') return;
      clearTimeout(timer);
      window.removeEventListener('message', onReady);
      resolve();
    }
    window.addEventListener('message', onReady);
  });
  document.body.appendChild(element);
  return { element, ready };
}

let listening = false;

/** One run in the frame: its answer, and the way to end it before it answers. */
export interface HostRun {
  answer: Promise<HostAnswer>;
  /** Ends the worker at once; the answer then never comes. */
  end: () => void;
}

export function startInHost(code: string, run: unknown): HostRun {
  if (!listening) {
    window.addEventListener('message', onMessage);
    listening = true;
  }
  frame ??= makeFrame();
  const own = frame;
  serial += 1;
  const id = serial;
  let ended = false;
  const answer = new Promise<HostAnswer>((resolve, reject) => {
    waiting.set(id, resolve);
    own.ready.then(
      () => {
        if (ended) return;
        try {
          own.element.contentWindow?.postMessage({ type: 'start', serial: id, code, run }, '*');
        } catch (error) {
          waiting.delete(id);
          reject(error);
        }
      },
      (error) => {
        waiting.delete(id);
        if (frame === own) dropFrame();
        reject(error);
      },
    );
  });
  return {
    answer,
    end: () => {
      if (ended) return;
      ended = true;
      waiting.delete(id);
      if (frame === own) dropFrame();
    },
  };
}

function dropFrame(): void {
  frame?.element.remove();
  frame = null;
}

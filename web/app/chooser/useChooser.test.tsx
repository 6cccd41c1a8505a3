import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The back end as the chooser's start sees it: a home folder that answers when the test
// says so, folders that exist and list nothing.
const backend = vi.hoisted(() => ({ answerHome: (_: string) => undefined as void }));

vi.mock('../../core/shell', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  homeFolder: () => new Promise<string>((resolve) => (backend.answerHome = resolve)),
  invoke: (cmd: string) => {
    if (cmd === 'fs_stat') return Promise.resolve({ isDir: true, size: 0, modifiedMs: 0, readonly: false });
    if (cmd === 'fs_list_dir') return Promise.resolve([]);
    return Promise.resolve(null);
  },
  listen: () => Promise.resolve(() => undefined),
}));

import type { FileRequest } from './model';
import { useChooser, type ChooserState } from './useChooser';

let root: Root;
let host: HTMLDivElement;
let state: ChooserState;

function Probe({ request }: { request: FileRequest }) {
  state = useChooser(request, () => undefined);
  return null;
}

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

beforeEach(async () => {
  host = document.createElement('div');
  root = createRoot(host);
  await act(async () => root.render(<Probe request={{ id: 1, kind: 'open' }} />));
});

afterEach(async () => {
  await act(async () => root.unmount());
});

describe('the chooser\'s field at the start', () => {
  it('shows the start folder once it is known', async () => {
    backend.answerHome('/home/u');
    await flush();
    expect(state.fieldText).toBe('/home/u/');
  });

  it('keeps what was typed before the start folder was known', async () => {
    await act(async () => state.type('/tmp/typed.txt'));
    backend.answerHome('/home/u');
    await flush();
    expect(state.fieldText).toBe('/tmp/typed.txt');
  });
});

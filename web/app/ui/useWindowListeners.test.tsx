import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { useWindowListeners } from './useWindowListeners';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const heard: string[] = [];
let label = 'first';

function Popup({ open }: { open: boolean }) {
  useWindowListeners(open, {
    keydown: (e) => {
      heard.push(`${label} key ${e.key}`);
      e.stopPropagation();
    },
    blur: () => heard.push(`${label} blur`),
  });
  return <input aria-label="field" />;
}

const roots: Root[] = [];

function mount() {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  roots.push(root);
  const render = (open: boolean) => act(() => root.render(<Popup open={open} />));
  return { host, root, render };
}

afterEach(() => {
  for (const root of roots.splice(0)) act(() => root.unmount());
  heard.length = 0;
  label = 'first';
  document.body.innerHTML = '';
});

describe('useWindowListeners', () => {
  it('hears keys before the element they are aimed at, with the latest drawing handlers', () => {
    const { host, render } = mount();
    render(true);
    const field = host.querySelector('input')!;
    let reached = false;
    field.addEventListener('keydown', () => (reached = true));
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    label = 'second';
    render(true);
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'b', bubbles: true }));
    expect(heard).toEqual(['first key a', 'second key b']);
    expect(reached).toBe(false);
  });

  it("hears the window's blur, not an element's", () => {
    const { host, render } = mount();
    render(true);
    host.querySelector('input')!.dispatchEvent(new FocusEvent('blur'));
    window.dispatchEvent(new FocusEvent('blur'));
    expect(heard).toEqual(['first blur']);
  });

  it('hears nothing while closed, nor after the pop-up is gone', () => {
    const { root, render } = mount();
    render(false);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    render(true);
    render(false);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'b' }));
    render(true);
    act(() => root.unmount());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'c' }));
    expect(heard).toEqual([]);
  });
});

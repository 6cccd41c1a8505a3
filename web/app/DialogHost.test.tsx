import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Modules = {
  dialogs: typeof import('../core/dialogs');
  store: typeof import('../core/store');
};

let m: Modules;
let root: Root;
let host: HTMLDivElement;

beforeEach(async () => {
  vi.resetModules();
  m = { dialogs: await import('../core/dialogs'), store: await import('../core/store') };
  const { DialogHost } = await import('./DialogHost');
  const { Toasts } = await import('./Toasts');
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => root.render(<><DialogHost /><Toasts /></>));
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

// Answers the question's promise inside a record: an async function that
// returned the promise itself would wait for the answer.
async function show<T>(ask: () => Promise<T>): Promise<{ answer: Promise<T> }> {
  let answer!: Promise<T>;
  await act(async () => {
    answer = ask();
  });
  return { answer };
}

async function press(key: string, init: KeyboardEventInit = {}): Promise<KeyboardEvent> {
  const target = document.activeElement ?? document.body;
  const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  await act(async () => {
    target.dispatchEvent(e);
  });
  return e;
}

const box = () => document.querySelector<HTMLElement>('.dialog');
const buttons = () => Array.from(document.querySelectorAll<HTMLButtonElement>('.dialog .actions button'));
const checkbox = () => document.querySelector<HTMLInputElement>('.dialog .dialog-check input');

describe('DialogHost', () => {
  it('draws nothing without a dialog, and the dialog with its parts when one is asked', async () => {
    expect(box()).toBeNull();
    await show(() =>
      m.dialogs.askWithCheck('Discard changes?', 'first line\nsecond line', 'Remember', [
        { label: 'Discard', kind: 'danger', value: 1 },
        { label: 'Keep', kind: 'primary', value: 2 },
        { label: 'Later', value: 3 },
      ]),
    );
    const dialog = box()!;
    expect(dialog.closest('.overlay')).not.toBeNull();
    expect(dialog.getAttribute('role')).toBe('alertdialog');
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-labelledby')).toBe('dialog-title');
    expect(dialog.getAttribute('aria-describedby')).toBe('dialog-message');
    expect(document.getElementById('dialog-title')!.textContent).toBe('Discard changes?');
    expect(document.getElementById('dialog-message')!.textContent).toBe('first line\nsecond line');
    expect(document.querySelector('.dialog-check')!.textContent).toBe('Remember');
    expect(buttons().map((b) => [b.textContent, b.className])).toEqual([
      ['Discard', 'btn btn-danger'],
      ['Keep', 'btn btn-primary'],
      ['Later', 'btn'],
    ]);
    // No marked default: the first choice that is not dangerous has the focus.
    expect(document.activeElement).toBe(buttons()[1]);
  });

  it('is a plain dialog without dangerous choices', async () => {
    await show(() => m.dialogs.ask('Q', '', [{ label: 'OK', value: 1 }]));
    expect(box()!.getAttribute('role')).toBe('dialog');
    expect(checkbox()).toBeNull();
  });

  it('Escape takes the cancel choice, stopped before any later handler', async () => {
    const later = vi.fn();
    window.addEventListener('keydown', later, true);
    const { answer: p } = await show(() =>
      m.dialogs.ask('Delete file?', '', [
        { label: 'Delete', kind: 'danger', value: 'delete' },
        { label: 'Cancel', cancel: true, default: true, value: 'cancel' },
      ]),
    );
    const e = await press('Escape');
    window.removeEventListener('keydown', later, true);
    await expect(p).resolves.toBe('cancel');
    expect(e.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
    expect(box()).toBeNull();
  });

  it('Escape without a cancel choice settles with the dismissed value', async () => {
    const { answer: p } = await show(() => m.dialogs.ask('Q', '', [{ label: 'Go', value: 'go' }, { label: 'Stay', value: 'stay' }], 'gone'));
    await press('Escape');
    await expect(p).resolves.toBe('gone');
  });

  it('Enter with the focus outside the buttons takes the first of all-dangerous choices', async () => {
    const { answer: p } = await show(() =>
      m.dialogs.ask('Q', '', [
        { label: 'Erase', kind: 'danger', value: 'erase' },
        { label: 'Wipe', kind: 'danger', value: 'wipe' },
      ]),
    );
    (document.activeElement as HTMLElement).blur();
    const e = await press('Enter');
    expect(e.defaultPrevented).toBe(true);
    await expect(p).resolves.toBe('erase');
  });

  it('Enter on a focused button clicks that button', async () => {
    const { answer: p } = await show(() => m.dialogs.ask('Q', '', [{ label: 'A', value: 'a', default: true }, { label: 'B', value: 'b' }]));
    buttons()[1].focus();
    await press('Enter');
    await expect(p).resolves.toBe('b');
  });

  it('Enter on the check box takes the default choice with the box state', async () => {
    const { answer: p } = await show(() =>
      m.dialogs.askWithCheck('Q', '', 'Do not ask again', [
        { label: 'No', value: 'no' },
        { label: 'Yes', value: 'yes', default: true },
      ]),
    );
    expect(checkbox()!.checked).toBe(false);
    await act(async () => checkbox()!.click());
    checkbox()!.focus();
    await press('Enter');
    await expect(p).resolves.toEqual({ value: 'yes', checked: true });
  });

  it('Tab and Shift+Tab cycle through the check box and the buttons', async () => {
    await show(() =>
      m.dialogs.askWithCheck('Q', '', 'Check', [
        { label: 'A', value: 1 },
        { label: 'B', value: 2, default: true },
      ]),
    );
    const [a, b] = buttons();
    expect(document.activeElement).toBe(b);
    const e = await press('Tab');
    expect(e.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(checkbox());
    await press('Tab');
    expect(document.activeElement).toBe(a);
    await press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(checkbox());
    await press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(b);
    (document.activeElement as HTMLElement).blur();
    await press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(b);
    (document.activeElement as HTMLElement).blur();
    await press('Tab');
    expect(document.activeElement).toBe(checkbox());
  });

  it('Tab passes on when the dialog has nothing to focus; other keys always pass', async () => {
    await show(() => m.dialogs.ask('Working', '', []));
    const tab = await press('Tab');
    expect(tab.defaultPrevented).toBe(false);
    const key = await press('s', { ctrlKey: true });
    expect(key.defaultPrevented).toBe(false);
  });

  it('the next dialog opens with the focus on its default and an unchecked box', async () => {
    const { answer: first } = await show(() => m.dialogs.askWithCheck('One', '', 'C', [{ label: 'OK', value: 1 }]));
    await act(async () => checkbox()!.click());
    await show(() => m.dialogs.askWithCheck('Two', '', 'C', [{ label: 'No', value: 0 }, { label: 'Yes', value: 1, default: true }]));
    await act(async () => buttons()[0].click());
    await expect(first).resolves.toEqual({ value: 1, checked: true });
    expect(document.getElementById('dialog-title')!.textContent).toBe('Two');
    expect(checkbox()!.checked).toBe(false);
    expect(document.activeElement).toBe(buttons()[1]);
  });

  it('gives the focus to the active tab when the last dialog ends', async () => {
    const focusTab = vi.fn();
    m.dialogs.setActiveTabFocus(focusTab);
    await show(() => {
      void m.dialogs.ask('One', '', [{ label: 'OK', value: 1 }]);
      return m.dialogs.ask('Two', '', [{ label: 'OK', value: 2 }]);
    });
    await press('Enter');
    expect(focusTab).not.toHaveBeenCalled();
    await press('Enter');
    expect(focusTab).toHaveBeenCalledTimes(1);
  });

  it('without an installed focus function the element focused before gets the focus back', async () => {
    const field = document.createElement('input');
    document.body.appendChild(field);
    field.focus();
    await show(() => m.dialogs.alertDialog('Note', 'text'));
    expect(document.activeElement).not.toBe(field);
    await press('Escape');
    expect(document.activeElement).toBe(field);
    field.remove();
  });
});

describe('Toasts', () => {
  const entries = () => Array.from(document.querySelectorAll<HTMLElement>('.toasts .toast'));

  it('shows each toast with its kind, message and dismiss button, oldest first', async () => {
    const container = document.querySelector('.toasts')!;
    expect(container.getAttribute('role')).toBe('status');
    expect(container.getAttribute('aria-live')).toBe('polite');
    await act(async () => {
      m.store.appStore.getState().toast('Saved', 'success', 0);
      m.store.appStore.getState().toast('Could not open file:\nno such file', 'error', 0);
    });
    const [ok, bad] = entries();
    expect(ok.className).toBe('toast success');
    expect(ok.getAttribute('role')).toBeNull();
    expect(bad.className).toBe('toast error');
    expect(bad.getAttribute('role')).toBe('alert');
    expect(bad.querySelector('.msg')!.textContent).toBe('Could not open file:\nno such file');
    const button = ok.querySelector('button')!;
    expect(button.className).toBe('icon-btn xs');
    expect(button.title).toBe('Dismiss (Esc)');
    expect(button.getAttribute('aria-label')).toBe('Dismiss notification');
    expect(ok.querySelector('svg')!.getAttribute('stroke')).toBe('var(--success)');
    expect(bad.querySelector('svg')!.getAttribute('stroke')).toBe('var(--danger)');
    await act(async () => button.click());
    expect(entries().map((e) => e.className)).toEqual(['toast error']);
  });

  it('Escape on one dismiss button removes that toast only and returns the focus', async () => {
    const focusTab = vi.fn();
    m.dialogs.setActiveTabFocus(focusTab);
    await act(async () => {
      for (const text of ['a', 'b', 'c']) m.store.appStore.getState().toast(text, 'info', 0);
    });
    entries()[1].querySelector('button')!.focus();
    const e = await press('Escape');
    expect(e.defaultPrevented).toBe(true);
    expect(entries().map((x) => x.querySelector('.msg')!.textContent)).toEqual(['a', 'c']);
    expect(focusTab).toHaveBeenCalledTimes(1);
  });

  it('Escape on a toast while a dialog is shown dismisses the toast, not the dialog', async () => {
    const { answer: p } = await show(() => m.dialogs.ask('Q', '', [{ label: 'Cancel', value: 'c' }], 'd'));
    await act(async () => m.store.appStore.getState().toast('note', 'info', 0));
    entries()[0].querySelector('button')!.focus();
    await press('Escape');
    expect(entries()).toHaveLength(0);
    expect(box()).not.toBeNull();
    buttons()[0].focus();
    await press('Escape');
    await expect(p).resolves.toBe('c');
  });
});

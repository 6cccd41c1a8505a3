import { useEffect, useLayoutEffect, useRef } from 'react';
import {
  cancelChoice,
  defaultChoice,
  dismissDialog,
  focusActiveTab,
  setDialogChecked,
  type DialogView,
} from '../core/dialogs';
import { appStore } from '../core/store';

function stop(e: KeyboardEvent): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** The check box and the buttons of the dialog, in their order on screen. */
function focusables(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>('.dialog-check input, .actions button'));
}

function handleKey(e: KeyboardEvent, view: DialogView, box: HTMLElement | null): void {
  // A notification has its own Escape; keys aimed at one pass by the dialog.
  if (e.target instanceof Element && e.target.closest('.toasts')) return;
  if (e.key === 'Escape') {
    stop(e);
    const cancel = cancelChoice(view.actions);
    if (cancel) cancel.run();
    else dismissDialog();
    return;
  }
  if (e.key === 'Enter') {
    stop(e);
    const focused = document.activeElement;
    if (box && focused instanceof HTMLButtonElement && box.contains(focused)) {
      focused.click();
      return;
    }
    defaultChoice(view.actions)?.run();
    return;
  }
  if (e.key === 'Tab') {
    if (!box) return;
    const list = focusables(box);
    if (list.length === 0) return;
    stop(e);
    const at = list.indexOf(document.activeElement as HTMLElement);
    let next: number;
    if (e.shiftKey) next = at <= 0 ? list.length - 1 : at - 1;
    else next = at < 0 || at === list.length - 1 ? 0 : at + 1;
    list[next].focus();
  }
}

function buttonClass(kind: DialogView['actions'][number]['kind']): string {
  if (kind === 'primary') return 'btn btn-primary';
  if (kind === 'danger') return 'btn btn-danger';
  return 'btn';
}

/** Shows the dialog of the store's `dialog` key over the whole window. */
export function DialogHost() {
  const dialog = appStore((s) => s.dialog);
  const boxRef = useRef<HTMLDivElement>(null);
  const previousFocus = useRef<Element | null>(null);
  const showing = useRef(false);

  // One capture listener on the window for the host's whole life, acting only
  // while a dialog is shown. It is installed when the host mounts, and effects of
  // a child run before those of the root that holds it, so it is registered ahead
  // of the root's own key handler and sees every key first.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const view = appStore.getState().dialog;
      if (view) handleKey(e, view, boxRef.current);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);

  useLayoutEffect(() => {
    if (dialog) {
      if (!showing.current) previousFocus.current = document.activeElement;
      showing.current = true;
      const choice = defaultChoice(dialog.actions);
      const index = choice ? dialog.actions.indexOf(choice) : -1;
      const buttons = boxRef.current?.querySelectorAll<HTMLButtonElement>('.actions button');
      buttons?.[index]?.focus();
    } else if (showing.current) {
      showing.current = false;
      const previous = previousFocus.current;
      previousFocus.current = null;
      focusActiveTab(previous);
    }
  }, [dialog]);

  if (!dialog) return null;
  const danger = dialog.actions.some((a) => a.kind === 'danger');
  return (
    <div className="overlay">
      <div
        key={dialog.id}
        ref={boxRef}
        className="dialog"
        role={danger ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby="dialog-title"
        aria-describedby="dialog-message"
      >
        <h2 id="dialog-title">{dialog.title}</h2>
        <p id="dialog-message">{dialog.message}</p>
        {dialog.check !== undefined && (
          <label className="dialog-check">
            <input type="checkbox" defaultChecked={false} onChange={(e) => setDialogChecked(e.target.checked)} />
            <span>{dialog.check}</span>
          </label>
        )}
        <div className="actions">
          {dialog.actions.map((action, i) => (
            <button key={i} type="button" className={buttonClass(action.kind)} onClick={() => action.run()}>
              {action.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

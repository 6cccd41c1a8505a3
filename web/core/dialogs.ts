// The modal dialog queue. Every question of the interface is asked here and
// answered as a promise; dialogs are shown one at a time in the order asked.
// The store's `dialog` key holds the view of the dialog being shown, which
// `DialogHost` draws.

import { appStore } from './store';

/** One action of the dialog being shown. */
export interface DialogAction {
  label: string;
  kind?: 'primary' | 'danger';
  default?: boolean;
  cancel?: boolean;
  run: () => void;
}

/** What the dialog host draws for the dialog being shown. */
export interface DialogView {
  /** Distinguishes one shown dialog from the next, also when their texts are equal. */
  id: number;
  title: string;
  message: string;
  check?: string;
  actions: DialogAction[];
}

/** One answer a question offers; `value` is what the question settles with when it is chosen. */
export interface Choice<T = unknown> {
  label: string;
  kind?: 'primary' | 'danger';
  default?: boolean;
  cancel?: boolean;
  value: T;
}

interface Entry {
  title: string;
  message: string;
  choices: Choice<unknown>[];
  dismissed: unknown;
  check?: string;
  checked: boolean;
  end: (value: unknown, checked: boolean) => void;
}

const queue: Entry[] = [];
let shown: Entry | null = null;
let viewCounter = 0;

function viewOf(entry: Entry): DialogView {
  viewCounter += 1;
  const actions: DialogAction[] = entry.choices.map((choice) => {
    const action: DialogAction = { label: choice.label, run: () => finish(entry, choice.value) };
    if (choice.kind !== undefined) action.kind = choice.kind;
    if (choice.default !== undefined) action.default = choice.default;
    if (choice.cancel !== undefined) action.cancel = choice.cancel;
    return action;
  });
  const view: DialogView = { id: viewCounter, title: entry.title, message: entry.message, actions };
  if (entry.check !== undefined) view.check = entry.check;
  return view;
}

function showNext(): void {
  shown = queue.shift() ?? null;
  appStore.getState().set({ dialog: shown ? viewOf(shown) : null });
}

// Settling first and showing the next dialog at once means that code waiting on
// this answer runs only after the queue has moved on: a question it asks joins
// the end of the queue instead of jumping ahead of questions already waiting.
function finish(entry: Entry, value: unknown): void {
  if (shown !== entry) return;
  entry.end(value, entry.checked);
  showNext();
}

function enqueue(question: Omit<Entry, 'checked' | 'end'>): Promise<{ value: unknown; checked: boolean }> {
  return new Promise((resolve) => {
    queue.push({ ...question, checked: false, end: (value, checked) => resolve({ value, checked }) });
    if (!shown) showNext();
  });
}

/** Asks a question; settles with the chosen choice's value, or `dismissed` when dismissed. */
export function ask<T, D = undefined>(
  title: string,
  message: string,
  choices: Choice<T>[],
  dismissed?: D,
): Promise<T | D> {
  return enqueue({ title, message, choices, dismissed }).then((answer) => answer.value as T | D);
}

/** `ask` with a check box under the message; settles with the value and the box's state at the end. */
export function askWithCheck<T, D = undefined>(
  title: string,
  message: string,
  check: string,
  choices: Choice<T>[],
  dismissed?: D,
): Promise<{ value: T | D; checked: boolean }> {
  return enqueue({ title, message, choices, dismissed, check }) as Promise<{ value: T | D; checked: boolean }>;
}

/** A message with the single choice "OK"; settles when the user closes it. */
export function alertDialog(title: string, message: string): Promise<void> {
  return ask<undefined>(title, message, [
    { label: 'OK', kind: 'primary', default: true, cancel: true, value: undefined },
  ]).then(() => undefined);
}

/** Ends the dialog being shown with its dismissed value. */
export function dismissDialog(): void {
  if (shown) finish(shown, shown.dismissed);
}

/** Keeps the check box state of the dialog being shown. */
export function setDialogChecked(checked: boolean): void {
  if (shown) shown.checked = checked;
}

type ActionLike = Pick<DialogAction, 'label' | 'kind' | 'default' | 'cancel'>;

/** The action Enter takes: the marked default, else the first that is not dangerous, else the first. */
export function defaultChoice<A extends ActionLike>(actions: readonly A[]): A | undefined {
  return actions.find((a) => a.default) ?? actions.find((a) => a.kind !== 'danger') ?? actions[0];
}

/** The action Escape takes: the marked cancel, else one labelled "Cancel"; none otherwise. */
export function cancelChoice<A extends ActionLike>(actions: readonly A[]): A | undefined {
  return actions.find((a) => a.cancel) ?? actions.find((a) => a.label.trim().toLowerCase() === 'cancel');
}

// Where the keyboard focus goes when the last dialog ends or a notification is
// dismissed from the keyboard: the active tab. The editor layer installs the
// function that focuses it; until then the element that had the focus before is
// given it back.
let activeTabFocus: (() => void) | null = null;

/** Installs (or with null removes) the function that focuses the active tab. */
export function setActiveTabFocus(focus: (() => void) | null): void {
  activeTabFocus = focus;
}

/** Focuses the active tab, or gives the focus back to `previous` while no tab focus is installed. */
export function focusActiveTab(previous?: Element | null): void {
  if (activeTabFocus) {
    activeTabFocus();
    return;
  }
  if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
}

/** Two choices; the confirm choice is the default unless it is dangerous. Dismissing answers false. */
export function askDialog(
  title: string,
  message: string,
  confirmLabel: string,
  kind: 'danger' | 'primary' = 'danger',
  cancelLabel = 'Cancel',
): Promise<boolean> {
  const danger = kind === 'danger';
  return ask<boolean, boolean>(
    title,
    message,
    [
      { label: confirmLabel, value: true, kind, default: !danger },
      { label: cancelLabel, value: false, cancel: true, default: danger },
    ],
    false,
  );
}

import { beforeEach, describe, expect, it, vi } from 'vitest';

async function fresh() {
  vi.resetModules();
  const dialogs = await import('./dialogs');
  const { appStore } = await import('./store');
  return { ...dialogs, appStore, view: () => appStore.getState().dialog };
}

let m: Awaited<ReturnType<typeof fresh>>;
beforeEach(async () => {
  m = await fresh();
});

const run = (label: string) => {
  const action = m.view()?.actions.find((a) => a.label === label);
  if (!action) throw new Error(`no action ${label}`);
  action.run();
};

describe('the queue', () => {
  it('shows dialogs one at a time in the order asked', async () => {
    const first = m.ask('One', 'first', [{ label: 'A', value: 'a' }]);
    const second = m.ask('Two', 'second', [{ label: 'B', value: 'b' }]);
    expect(m.view()?.title).toBe('One');
    run('A');
    expect(m.view()?.title).toBe('Two');
    run('B');
    expect(m.view()).toBeNull();
    await expect(first).resolves.toBe('a');
    await expect(second).resolves.toBe('b');
  });

  it('a question asked after an answer joins the end of the queue', async () => {
    const order: string[] = [];
    const first = m.ask('One', '', [{ label: 'OK', value: 1 }]).then(() => {
      order.push('answered');
      return m.ask('Three', '', [{ label: 'OK', value: 3 }]);
    });
    void m.ask('Two', '', [{ label: 'OK', value: 2 }]);
    run('OK');
    // The next dialog is on screen before the code that waited goes on.
    expect(m.view()?.title).toBe('Two');
    await Promise.resolve();
    await Promise.resolve();
    expect(order).toEqual(['answered']);
    run('OK');
    expect(m.view()?.title).toBe('Three');
    run('OK');
    await expect(first).resolves.toBe(3);
  });

  it('the run of an ended dialog does nothing', async () => {
    const first = m.ask('One', '', [{ label: 'X', value: 'x' }, { label: 'Y', value: 'y' }]);
    const stale = m.view()!.actions;
    const second = m.ask('Two', '', [{ label: 'Z', value: 'z' }]);
    stale[0].run();
    stale[1].run();
    expect(m.view()?.title).toBe('Two');
    run('Z');
    await expect(first).resolves.toBe('x');
    await expect(second).resolves.toBe('z');
  });

  it('dismissDialog settles with the dismissed value; without a dialog it does nothing', async () => {
    m.dismissDialog();
    m.setDialogChecked(true);
    const p = m.ask('Q', '', [{ label: 'Go', value: 1 }], 'dismissed');
    m.dismissDialog();
    await expect(p).resolves.toBe('dismissed');
    expect(m.view()).toBeNull();
  });

  it('the view carries the keys of each choice and only the keys given', () => {
    void m.askWithCheck('Delete?', 'line 1\nline 2', "Don't ask again", [
      { label: 'Delete', kind: 'danger', value: 'del' },
      { label: 'Cancel', cancel: true, default: true, value: null },
    ]);
    const view = m.view()!;
    expect(view).toMatchObject({ title: 'Delete?', message: 'line 1\nline 2', check: "Don't ask again" });
    expect(view.actions.map(({ run: _run, ...rest }) => rest)).toEqual([
      { label: 'Delete', kind: 'danger' },
      { label: 'Cancel', default: true, cancel: true },
    ]);
    void m.ask('Plain', '', []);
    m.dismissDialog();
    expect('check' in m.view()!).toBe(false);
  });

  it('askWithCheck settles with the value and the box state at the end', async () => {
    const p = m.askWithCheck('Q', '', 'Remember', [{ label: 'Yes', value: 'y' }], 'no');
    m.setDialogChecked(true);
    m.setDialogChecked(false);
    m.setDialogChecked(true);
    run('Yes');
    await expect(p).resolves.toEqual({ value: 'y', checked: true });
    const q = m.askWithCheck('Q', '', 'Remember', [{ label: 'Yes', value: 'y' }], 'no');
    m.dismissDialog();
    await expect(q).resolves.toEqual({ value: 'no', checked: false });
  });

  it('alertDialog has one OK choice that is primary, default and cancel, and settles with nothing', async () => {
    const p = m.alertDialog('Update', "Couldn't check for updates.");
    const [ok] = m.view()!.actions;
    expect(m.view()!.actions).toHaveLength(1);
    expect(ok).toMatchObject({ label: 'OK', kind: 'primary', default: true, cancel: true });
    ok.run();
    await expect(p).resolves.toBeUndefined();
  });
});

describe('defaultChoice and cancelChoice', () => {
  const a = (label: string, extra: object = {}) => ({ label, ...extra });

  it.each([
    ['the marked default', [a('Save'), a('Later', { default: true })], 'Later'],
    ['else the first that is not dangerous', [a('Delete', { kind: 'danger' }), a('Keep')], 'Keep'],
    ['else the first', [a('Delete', { kind: 'danger' }), a('Erase', { kind: 'danger' })], 'Delete'],
    ['none for no actions', [], undefined],
  ])('default: %s', (_case, actions, label) => {
    expect(m.defaultChoice(actions)?.label).toBe(label);
  });

  it.each([
    ['the marked cancel', [a('Cancel'), a('Close', { cancel: true })], 'Close'],
    ['else one labelled Cancel in any case, blanks trimmed', [a('Delete'), a('  cANCEL ')], '  cANCEL '],
    ['else none', [a('Delete', { kind: 'danger' }), a('Keep')], undefined],
  ])('cancel: %s', (_case, actions, label) => {
    expect(m.cancelChoice(actions)?.label).toBe(label);
  });
});

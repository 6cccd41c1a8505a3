import { describe, expect, it, vi } from 'vitest';

const answers: boolean[] = [];
vi.mock('../core/dialogs', () => ({ ask: vi.fn(async () => answers.shift() ?? false) }));

import { ask } from '../core/dialogs';
import { replacedOnDisk, saveAskingOverReplaced } from './replacedOnDisk';

const REFUSED = 'REPLACED_ON_DISK\t/d/a.log\t/d/a.log was replaced by another file since it was opened. Save over that file?';

describe('a save over a file renamed into the document\'s place', () => {
  it('reads the tagged answer and nothing else', () => {
    expect(replacedOnDisk(REFUSED)).toEqual({
      path: '/d/a.log',
      question: '/d/a.log was replaced by another file since it was opened. Save over that file?',
    });
    expect(replacedOnDisk('cannot save /d/a.log: Permission denied')).toBeNull();
  });

  it('asks, and overwrites only on yes', async () => {
    const save = vi.fn(() => Promise.reject(new Error(REFUSED)));
    const overwrite = vi.fn(() => Promise.resolve('saved'));
    answers.push(true);
    await expect(saveAskingOverReplaced(save, overwrite)).resolves.toBe('saved');
    expect(vi.mocked(ask).mock.calls[0]?.[1]).toContain('was replaced by another file');
    answers.push(false);
    await expect(saveAskingOverReplaced(save, overwrite)).rejects.toThrow('Not saved: /d/a.log was replaced by another file.');
    expect(overwrite).toHaveBeenCalledTimes(1);
  });

  it('passes other failures through without asking', async () => {
    vi.mocked(ask).mockClear();
    await expect(saveAskingOverReplaced(() => Promise.reject(new Error('disk full')), () => Promise.resolve(1))).rejects.toThrow('disk full');
    expect(ask).not.toHaveBeenCalled();
  });
});

// A panic in a command body is answered, logged, and handed over at the next start.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, it } from 'node:test';

import { launchBrowser, makeProfile, openPage, pageInvoke, startServer } from './harness.mjs';

let profile;
let browser;

before(async () => {
  profile = makeProfile();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  profile?.remove();
});

it('a panic in an asynchronous command reaches "crash.log" and the next start hands it over', async () => {
  const first = await startServer({ profile });
  try {
    // Without the interface: its start-up takes the report, and may do so after the panic.
    const { page } = await openPage(browser, first, { withoutEntry: true });
    assert.equal((await pageInvoke(page, 'take_crash_report', {})).value, null);
    const answer = await pageInvoke(page, '__test_panic', { message: 'the index is gone' });
    assert.match(answer.error, /^task \d+ panicked with message "the index is gone"$/);
    await page.close();
  } finally {
    await first.stop();
  }

  const second = await startServer({ profile });
  try {
    // Without the interface, whose start-up would take the report first.
    const { page } = await openPage(browser, second, { withoutEntry: true });
    const taken = (await pageInvoke(page, 'take_crash_report', {})).value;
    assert.equal(typeof taken, 'string');
    assert.match(taken, /crash-last\.log$/);
    const log = readFileSync(taken, 'utf8');
    assert.match(log, /^--- Ombrix 1\.0\.1 panic at unix time /);
    assert.match(log, /\nthe index is gone\n/);
    assert.equal((await pageInvoke(page, 'take_crash_report', {})).value, null);
  } finally {
    await second.stop();
  }
});

// What the page shows while it cannot reach the program (browser mode): a notice over the
// whole window, so that nobody edits on as if their work could still be saved. It goes
// away by itself when the connection is back. Plain DOM: it must work whatever state the
// interface is in.

import './connection.css';

import type { ConnectionState } from './wire';

/** The notice's texts for each state in which the page cannot reach the program. */
export const CONNECTION_TEXTS: Record<'lost' | 'ended' | 'closed', { title: string; body: string; status: string }> = {
  lost: {
    title: 'Disconnected from Ombrix',
    body: 'The connection to the program was lost. Your open documents stay as they are here; nothing can be saved until it is back.',
    status: 'Reconnecting…',
  },
  ended: {
    title: 'Ombrix was started again',
    body: 'The program now runs with a new address. Open the address it printed (OMBRIX_URL=…) to go on.',
    status: 'This page can no longer reach it.',
  },
  closed: {
    title: 'Ombrix was closed',
    body: 'The program ended when its window was closed. Start it again and open the address it prints (OMBRIX_URL=…) to go on.',
    status: 'This page can no longer reach it.',
  },
};

let notice: HTMLElement | null = null;

/** Shows or hides the notice for `state`. */
export function showConnectionState(state: ConnectionState): void {
  if (typeof document === 'undefined') return;
  if (state !== 'lost' && state !== 'ended' && state !== 'closed') {
    notice?.remove();
    notice = null;
    return;
  }
  const texts = CONNECTION_TEXTS[state];
  if (!notice) {
    notice = document.createElement('div');
    notice.className = 'connection-notice';
    notice.setAttribute('role', 'alertdialog');
    notice.setAttribute('aria-modal', 'true');
    notice.innerHTML =
      '<div class="connection-card"><div class="connection-title"></div><p class="connection-body"></p>' +
      '<div class="connection-status"><span class="connection-spinner" aria-hidden="true"></span><span></span></div></div>';
  }
  notice.dataset.state = state;
  notice.setAttribute('aria-label', texts.title);
  notice.querySelector('.connection-title')!.textContent = texts.title;
  notice.querySelector('.connection-body')!.textContent = texts.body;
  notice.querySelector('.connection-status span:last-child')!.textContent = texts.status;
  if (!notice.isConnected) (document.body ?? document.documentElement).append(notice);
}

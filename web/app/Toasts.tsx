import type { KeyboardEvent } from 'react';
import { CircleCheck, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { focusActiveTab } from '../core/dialogs';
import { appStore } from '../core/store';
import type { ToastKind } from '../core/toasts';

const ICONS: Record<ToastKind, LucideIcon> = {
  info: Info,
  success: CircleCheck,
  warning: TriangleAlert,
  error: CircleX,
};

const COLOURS: Record<ToastKind, string> = {
  info: 'var(--accent)',
  success: 'var(--success)',
  warning: 'var(--warning)',
  error: 'var(--danger)',
};

/** The notification stack: the store's `toasts`, oldest at the top. */
export function Toasts() {
  const toasts = appStore((s) => s.toasts);
  const dismissToast = appStore((s) => s.dismissToast);

  const onKeyDown = (id: number) => (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    dismissToast(id);
    focusActiveTab();
  };

  return (
    <div className="toasts" role="status" aria-live="polite">
      {toasts.map((toast) => {
        const Icon = ICONS[toast.kind];
        return (
          <div
            key={toast.id}
            className={`toast ${toast.kind}`}
            role={toast.kind === 'error' ? 'alert' : undefined}
            onKeyDown={onKeyDown(toast.id)}
          >
            <Icon size={16} color={COLOURS[toast.kind]} aria-hidden="true" className="toast-icon" />
            <div className="msg">{toast.message}</div>
            <button
              type="button"
              className="icon-btn xs"
              title="Dismiss (Esc)"
              aria-label="Dismiss notification"
              onClick={() => dismissToast(toast.id)}
            >
              <X size={13} aria-hidden="true" />
            </button>
          </div>
        );
      })}
    </div>
  );
}

import type { ReactNode } from 'react';

interface ToggleProps {
  on: boolean;
  title: string;
  disabled?: boolean;
  onToggle: () => void;
  children: ReactNode;
}

/** A toggle of a query: a small icon button with its pressed state; its title's first line names it. */
export function Toggle({ on, title, disabled, onToggle, children }: ToggleProps) {
  return (
    <button
      type="button"
      className={`icon-btn xs find-toggle${on ? ' on' : ''}`}
      title={title}
      aria-label={title.split('\n')[0]}
      aria-pressed={on}
      disabled={disabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onToggle}
    >
      {children}
    </button>
  );
}

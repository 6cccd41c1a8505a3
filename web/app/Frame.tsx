import type { ReactNode } from 'react';
import '../styles/index.css';
import './layout/frame.css';
import './layout/menus.css';
import './layout/welcome.css';
import './overlays.css';
import './startFrame.css';
import { DialogHost } from './DialogHost';
import { applyTheme } from './theme';
import { Toasts } from './Toasts';

/**
 * The page's outer layer: applies the theme and draws the dialog host and the
 * notification stack above whatever the page shows inside it.
 */
export function Frame({ children }: { children?: ReactNode }) {
  applyTheme();
  return (
    <>
      {children}
      <DialogHost />
      <Toasts />
    </>
  );
}

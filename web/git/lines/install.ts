// Wires line staging to the compare tabs: their reload, their bars and buttons, and
// the reload of every git compare tab after a git action.

import { setCompareExtras, setGitReload } from '../../compare';
import { onGitAction } from '../store';
import { hunkBars } from './bars';
import { LineButtons } from './LineButtons';
import { refreshChangeTabs, reloadChange } from './sessions';

export function installLineStaging(): void {
  setGitReload((tabId, quiet) => reloadChange(tabId, { announce: !quiet }));
  setCompareExtras({ side: hunkBars, Toolbar: LineButtons });
  onGitAction(() => void refreshChangeTabs());
}

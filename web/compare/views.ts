// The compare tab's view, whose code (with the merge views it draws) loads when a compare
// tab is first drawn.

import { lazyView } from '../app/ui/lazyView';

export const CompareView = lazyView(() => import('./CompareView').then((m) => m.CompareView), 'compare view');

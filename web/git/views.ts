// The git views whose code loads when first drawn: the graph tab, the merge tab and the
// Source Control panel.

import { lazyView } from '../app/ui/lazyView';

export const CommitGraphView = lazyView(() => import('./graph/CommitGraphView').then((m) => m.CommitGraphView), 'commit graph');

export const MergeView = lazyView(() => import('./MergeView').then((m) => m.MergeView), 'merge view');

export const SourceControlPanel = lazyView(
  () => import('./panel/SourceControlPanel').then((m) => m.SourceControlPanel),
  'Source Control panel',
);

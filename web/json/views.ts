// The JSON Tools panel loads its code when first drawn.

import { lazyView } from '../app/ui/lazyView';

export const JsonToolsPanel = lazyView(() => import('./JsonToolsPanel').then((m) => m.JsonToolsPanel), 'JSON Tools panel');

// What the git slot of every text document holds: the change markers and the inline blame.

import type { Extension } from '@codemirror/state';
import { inlineBlame } from './gitBlame';
import { changeMarkers } from './gitChanges';

export const gitDecorations: Extension = [changeMarkers, inlineBlame];

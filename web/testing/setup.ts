// Runs before each vitest file: the store holds every feature's keys, as at start.

import { registerAllSlicesForTests } from './slices';

registerAllSlicesForTests();

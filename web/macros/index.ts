// The macros' public surface: their store keys.
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerMacrosSlice,
} from './state';

// The scripts' public surface: their state.
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerScriptsSlice,
} from './state';

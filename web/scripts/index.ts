// The scripts' public surface: their state.

// Its slice of the store, loaded with this file.
import './state';

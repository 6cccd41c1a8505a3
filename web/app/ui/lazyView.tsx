// A view whose code is loaded the first time it is drawn, so that the page's start
// carries only what its first frame shows. Until the code is in, the view's place
// shows a quiet busy state; when the code cannot be loaded, it says so in its place.

import { Component, lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import './lazyView.css';

/** The loader of a view's code: the component itself, as its module hands it out. */
export type ViewLoader<P> = () => Promise<ComponentType<P>>;

/** A drawn view that loads on first use, plus `preload` to fetch its code ahead of time. */
export type LazyView<P> = ComponentType<P> & { preload: () => Promise<unknown> };

// Chromium says "Failed to fetch dynamically imported module: <address>", WebKit "Importing a
// module script failed.": the user learns what happened, not the page's address, which carries
// the session's own path.
const MODULE_FETCH_FAILED = /dynamically imported module|importing a module script failed|error loading dynamically imported module/i;

/** What a failed load of code on first use tells the user, without the page's address. */
export function failureText(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  if (MODULE_FETCH_FAILED.test(text)) return 'its code could not be fetched from the program';
  return text.replace(/\s*\bhttps?:\/\/\S+/g, '').replace(/[.:]\s*$/, '');
}

interface FailureProps {
  what: string;
  children: ReactNode;
}

class LoadFailure extends Component<FailureProps, { error: string | null }> {
  state = { error: null as string | null };

  static getDerivedStateFromError(error: unknown) {
    return { error: failureText(error) };
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="lazy-view-failed" role="alert">
        Could not load the {this.props.what}: {this.state.error}. Reload the window to try again.
      </div>
    );
  }
}

/** `what` names the view in the failure text ("Settings page"). */
export function lazyView<P extends object>(load: ViewLoader<P>, what: string): LazyView<P> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const fetch = () => {
    // A failed fetch is not kept, so that a later preload tries again; the drawn view keeps its
    // failure until the window is reloaded.
    loading ??= load().then(
      (view) => ({ default: view }),
      (error: unknown) => {
        loading = null;
        throw error;
      },
    );
    return loading;
  };
  const Body = lazy(fetch);
  const View = (props: P) => (
    <LoadFailure what={what}>
      <Suspense fallback={<div className="lazy-view-loading" aria-busy="true" aria-label={`Loading the ${what}`} />}>
        <Body {...props} />
      </Suspense>
    </LoadFailure>
  );
  View.displayName = `Lazy(${what})`;
  return Object.assign(View, { preload: fetch });
}

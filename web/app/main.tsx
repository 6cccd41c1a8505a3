import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import { listen } from '../core/shell';
import { sys } from '../documents';
import { Frame } from './Frame';

// A first page: asks the back end for the paths of this start and shows the paths that
// later starts hand over. The application frame replaces it.
function Root() {
  const [paths, setPaths] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [handedOver, setHandedOver] = useState<string[][]>([]);

  useEffect(() => {
    sys.startupPaths().then(setPaths, (e) => setError(String(e)));
    const subscription = listen<string[]>('open-paths', (e) => setHandedOver((old) => [...old, e.payload]));
    return () => {
      subscription.then((unlisten) => unlisten());
    };
  }, []);

  return (
    <div className="app-root">
      <h1>Ombrix</h1>
      {error !== null ? (
        <p role="alert">{error}</p>
      ) : paths === null ? (
        <p>Starting…</p>
      ) : (
        <section aria-label="Startup paths" data-ready="true">
          {paths.length === 0 ? <p>No paths were given.</p> : null}
          <ul data-list="startup-paths">
            {paths.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        </section>
      )}
      {handedOver.map((list, i) => (
        <section key={i} aria-label="Opened by a later start">
          <ul data-list="open-paths">
            {list.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <Frame>
    <Root />
  </Frame>,
);

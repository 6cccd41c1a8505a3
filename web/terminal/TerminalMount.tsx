// Lends a terminal view a place in the page while the component is mounted.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { viewOf } from './views';

export function TerminalMount({ id, visible }: { id: string; visible: boolean }) {
  const ref = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const view = viewOf(id);
    const place = ref.current;
    if (!view || !place) return;
    view.attach(place);
    return () => view.detach(place);
  }, [id]);

  useEffect(() => {
    if (visible) viewOf(id)?.shown(false);
  }, [id, visible]);

  return <div ref={ref} className="terminal-mount" />;
}

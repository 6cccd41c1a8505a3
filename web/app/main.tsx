import { createRoot } from 'react-dom/client';

function Root() {
  return <div className="app-root">Ombrix</div>;
}

createRoot(document.getElementById('root')!).render(<Root />);

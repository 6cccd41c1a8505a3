// The Problems tab: the open tabs that have problems, in tab order, each problem a row that
// leads to its place.

import { AlertTriangle, CircleX, Info, Lightbulb } from 'lucide-react';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { byListOrder, type Problem, type Severity } from './diagnostics';
import { useLspServers } from './state';
import './lsp.css';

const ICONS: Record<Severity, typeof CircleX> = { error: CircleX, warning: AlertTriangle, info: Info, hint: Lightbulb };

const NO_PROBLEMS = 'No problems in the open files.';
const NO_SERVER =
  'Problems from language servers appear here. Open a file in a supported language (Settings › Languages › Code intelligence).';

function goToProblem(tabId: string, p: Problem): void {
  appStore.getState().setActive(tabId);
  // The tab's editor is shown on the next frame.
  requestAnimationFrame(() => {
    editor.goTo(p.line, p.col);
    editor.focus();
  });
}

export function ProblemsList() {
  const docs = appStore((s) => s.docs);
  const problems = useLspServers((s) => s.problems);
  const docServer = useLspServers((s) => s.docServer);
  const withProblems = docs.filter((d) => (problems[d.id]?.length ?? 0) > 0);
  if (withProblems.length === 0) {
    const anyServer = docs.some((d) => docServer[d.id] !== undefined);
    return <div className="bottom-empty">{anyServer ? NO_PROBLEMS : NO_SERVER}</div>;
  }
  return (
    <div className="lsp-problems" role="tree">
      {withProblems.map((doc) => {
        const list = [...problems[doc.id]].sort(byListOrder);
        return (
          <div key={doc.id} className="lsp-problem-group" role="group">
            <div className="lsp-problem-file" title={doc.path ?? doc.name}>
              <span className="lsp-problem-name">{doc.name}</span>
              <span className="lsp-problem-count">{list.length}</span>
            </div>
            {list.map((p, i) => {
              const Icon = ICONS[p.severity];
              return (
                <button
                  type="button"
                  role="treeitem"
                  key={i}
                  className={`lsp-problem-row ${p.severity}`}
                  title={p.message}
                  onClick={() => goToProblem(doc.id, p)}
                >
                  <Icon size={13} aria-hidden="true" className="lsp-problem-icon" />
                  <span className="lsp-problem-message">{p.message.split('\n')[0]}</span>
                  {p.source && <span className="lsp-problem-source">{p.source}</span>}
                  <span className="lsp-problem-place">{`Ln ${p.line}, Col ${p.col}`}</span>
                </button>
              );
            })}
          </div>
        );
      })}
    </div>
  );
}

/** The number of errors and warnings over all tabs. */
export function useProblemCount(): number {
  return useLspServers((s) => {
    let n = 0;
    for (const list of Object.values(s.problems)) for (const p of list) if (p.severity === 'error' || p.severity === 'warning') n++;
    return n;
  });
}

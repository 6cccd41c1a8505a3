// What the documents need of tab kinds and services that other features own:
// compare and merge tabs save and close their own way, terminal tabs may have a
// program running, large documents may be in follow mode, compare sessions have
// file sides that the external-change check looks at. Each feature registers
// its part when it loads; a kind nobody registered has none of these needs.

/** How the documents treat the tabs of one kind. */
export interface TabKindHooks {
  /** Saves the tab its own way (compare: its editable sides; merge: the merge result). */
  save?: (id: string) => Promise<boolean>;
  /** Asks before a dirty tab closes; false keeps it open (merge: Complete Merge, Discard, Cancel). */
  askClose?: (id: string) => Promise<boolean>;
  /** Forgets the tab's own state when it closes. */
  dispose?: (id: string) => void;
  /** A program runs in the tab (terminal). */
  running?: (id: string) => boolean;
  /** Ends what runs in the tab before it closes. */
  stop?: (id: string) => void;
}

/** One side of a compare session, as the external-change check sees it. */
export interface CompareSide {
  /** The tab the side shows, when its source is an open tab. */
  tabId?: string;
  /** The side's file, when its source is a file. */
  path: string | null;
  isFile: boolean;
  dirty: boolean;
  modifiedMs: number;
  size?: number;
  /** Keeps the file's time on the side (the user keeps their version). */
  setModified: (ms: number, size: number) => void;
}

export interface CompareSession {
  tabId: string;
  sides: CompareSide[];
  /** A comparison that git made reloads both sides from the repository and the disk. */
  fromGit: boolean;
  reload: () => Promise<void>;
}

/** Services of other features. */
export interface ServiceHooks {
  /** The compare sessions open now. */
  compareSessions?: () => CompareSession[];
  /** The large document of the tab follows its file's growth. */
  following?: (tabId: string) => boolean;
  stopAllTerminals?: () => void | Promise<void>;
  stopAllLanguageServers?: () => void | Promise<void>;
  /** The JSON panel is pinned: a JSON file that opens shows the pinned panels again. */
  jsonPanelPinned?: () => boolean;
}

const kinds = new Map<string, TabKindHooks>();
const services: ServiceHooks = {};

/** Registers how the documents treat tabs of `kind`; answers the removal. */
export function registerTabKind(kind: string, hooks: TabKindHooks): () => void {
  kinds.set(kind, hooks);
  return () => {
    if (kinds.get(kind) === hooks) kinds.delete(kind);
  };
}

export function tabKindHooks(kind: string): TabKindHooks {
  return kinds.get(kind) ?? {};
}

/** Registers services; a later registration of the same service replaces the earlier one. */
export function registerDocumentServices(more: ServiceHooks): void {
  Object.assign(services, more);
}

export function documentServices(): Readonly<ServiceHooks> {
  return services;
}

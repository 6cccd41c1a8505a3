// The Explorer's public surface: the folder tree that other panels show with
// options, the shared file menu and file actions, and its panel registration.

export {
  // The folder tree, also shown by other panels with their own options
  FileTree,
} from './FileTree';
export {
  // The file context menu of the tree and the tabs
  FileMenu,
} from './FileMenu';
export {
  // Hands the Explorer panel to the frame
  registerExplorer,
} from './register';
export {
  // A row's glyph: a folder, open or closed, or a page coloured by the file's extension
  TreeIcon,
} from './TreeIcon';

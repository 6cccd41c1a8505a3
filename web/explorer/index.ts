// The Explorer's public surface: the folder tree that other panels show with
// options, the shared file menu and file actions, and its panel registration.

export { FileTree, ExplorerPanel, type FileTreeOptions, type TreeLabels } from './FileTree';
export { FileMenu, fileMenuItems, MENU_SEPARATOR, type FileMenuItem, type FileMenuProps, type MenuAction } from './FileMenu';
export { copyPathTexts, pasteFromClipboard, putFilesOnClipboard, retargetOpenDocs, runOnFileTab, trashWithConfirm } from './actions';
export { checkFileName, compareTreeEntries, lastSegment, itemCount } from './tree';
export { TreeIcon } from './TreeIcon';
export { registerExplorer } from './register';

// The workspace's public surface: the root folders, the trusted folders.

export * from '../files';
export * from './trust';
export * from './folderTrust';
export * from './folders';

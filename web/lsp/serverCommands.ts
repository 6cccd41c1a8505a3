// The protocol library's commands behind the server-backed code commands: part of the
// client's code, which arrives on first use.

import {
  findReferences,
  formatDocument,
  jumpToDefinition,
  jumpToImplementation,
  jumpToTypeDefinition,
  renameSymbol,
  showSignatureHelp,
} from '@codemirror/lsp-client';
import type { Command } from '@codemirror/view';

/** The code commands a ready server runs, by command id. */
export const SERVER_COMMANDS = {
  'code.gotoDefinition': jumpToDefinition,
  'code.gotoTypeDefinition': jumpToTypeDefinition,
  'code.gotoImplementation': jumpToImplementation,
  'code.findReferences': findReferences,
  'code.renameSymbol': renameSymbol,
  'code.signatureHelp': showSignatureHelp,
  'code.formatWithServer': formatDocument,
} satisfies Record<string, Command>;

export type ServerCommandId = keyof typeof SERVER_COMMANDS;

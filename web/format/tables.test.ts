import { describe, expect, it } from 'vitest';
import { languageNames } from '../editor';
import { capText, ERROR_TEXT_MAX, folderOf } from './formatDocument';
import { clangFormatStyle, formatterTable, prettierTable } from './tables';

describe('the formatter tables', () => {
  it('name only languages the editor knows', () => {
    for (const name of [...Object.keys(prettierTable), ...Object.keys(formatterTable)]) {
      expect(languageNames, name).toContain(name);
    }
  });

  it('write the clang-format style from the settings', () => {
    expect(clangFormatStyle('LLVM', { tabSize: 4, insertSpaces: true })).toBe(
      '{BasedOnStyle: LLVM, IndentWidth: 4, TabWidth: 4, UseTab: Never, ColumnLimit: 100}',
    );
    expect(clangFormatStyle('Microsoft', { tabSize: 2, insertSpaces: false }, ', NamespaceIndentation: All')).toBe(
      '{BasedOnStyle: Microsoft, IndentWidth: 2, TabWidth: 2, UseTab: Always, ColumnLimit: 100, NamespaceIndentation: All}',
    );
  });

  it("recognise a dotnet that lacks csharpier as a missing formatter", () => {
    const missing = formatterTable['C#'].externalFormatter!.missing!;
    for (const text of [
      "Could not execute because the specified command or file was not found.",
      "Cannot find a tool in the manifest file that has a command named 'csharpier'. The tool 'csharpier' does not exist",
      'The tool package could not be loaded.',
    ]) {
      expect(missing.test(text), text).toBe(true);
    }
    expect(missing.test('error CS1002: ; expected')).toBe(false);
  });
});

describe('Format Document helpers', () => {
  it.each([
    ['/work/app/main.c', '/work/app'],
    ['/main.c', '/'],
    ['C:\\work\\main.c', 'C:\\work'],
    ['main.c', null],
    [null, null],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it('cuts long outside texts', () => {
    expect(capText('short')).toBe('short');
    const long = 'x'.repeat(ERROR_TEXT_MAX + 10);
    expect(capText(long)).toBe(`${'x'.repeat(ERROR_TEXT_MAX)}…`);
  });
});

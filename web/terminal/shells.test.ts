import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { ShellInfo } from './api';
import {
  changeFolderLine,
  quoteForShell,
  resolveShell,
  runFileLine,
  shellFamily,
  shellMenuOptions,
  splitCommandLine,
  toInputLines,
  type ShellFamily,
} from './shells';

describe('shellFamily', () => {
  it.each([
    [['C:\\Program Files\\PowerShell\\7\\pwsh.exe'], 'powershell'],
    [['/usr/bin/pwsh'], 'powershell'],
    [['POWERSHELL.EXE', '-NoLogo'], 'powershell'],
    [['C:\\Windows\\System32\\cmd.exe'], 'cmd'],
    [['/bin/bash', '-i'], 'posix'],
    [['/usr/bin/zsh/'], 'posix'],
    [['dash'], 'posix'],
    [['ksh'], 'posix'],
    [['wsl.exe'], 'posix'],
    [['/usr/bin/fish'], 'fish'],
    [['/usr/bin/tcsh'], 'other'],
    [['nu'], 'other'],
    [[''], 'other'],
  ])('%j is %s', (argv, family) => expect(shellFamily(argv)).toBe(family));
});

describe('quoteForShell', () => {
  it.each([
    ['powershell', "it's.ps1", "'it''s.ps1'"],
    ['powershell', 'a\u2019b', "'a\u2019\u2019b'"],
    ['posix', "it's.sh", "'it'\\''s.sh'"],
    ['posix', 'a $(b) `c` "d"', '\'a $(b) `c` "d"\''],
    ['fish', "a\\'b", "'a\\\\\\'b'"],
    ['cmd', 'C:\\My Files\\a.bat', '"C:\\My Files\\a.bat"'],
    ['other', "x'y", "'x'\\''y'"],
  ] as Array<[ShellFamily, string, string]>)('%s quotes %j', (family, text, quoted) => {
    expect(quoteForShell(family, text)).toBe(quoted);
  });

  it.each([
    ['posix', 'a\nb'],
    ['fish', 'a\rb'],
    ['powershell', 'a\u0015b'],
    ['posix', 'a\u0003b'],
    ['cmd', 'a"b'],
    ['cmd', '50%off'],
    ['other', 'a!!b'],
  ] as Array<[ShellFamily, string]>)('%s refuses %j', (family, text) => {
    expect(quoteForShell(family, text)).toBeNull();
  });

  // The real shells read the quoted text back as the one word it was.
  const hostile = ["it's", 'a $(touch pwned) `touch pwned2` "q" \\ end', "back\\slash'", "x'; touch pwned; echo '"];
  it.each(hostile)('sh and bash read %j back unchanged', (name) => {
    const q = quoteForShell('posix', name)!;
    for (const shell of ['/bin/sh', '/bin/bash']) {
      expect(execFileSync(shell, ['-c', `printf %s ${q}`], { encoding: 'utf8', cwd: '/' })).toBe(name);
    }
  });
});

describe('command lines', () => {
  it('go to a folder in each family', () => {
    expect(changeFolderLine('powershell', "C:\\it's")).toBe("Set-Location -LiteralPath 'C:\\it''s'");
    expect(changeFolderLine('cmd', 'C:\\x y')).toBe('cd /d "C:\\x y"');
    expect(changeFolderLine('posix', '/tmp/x y')).toBe("cd '/tmp/x y'");
    expect(changeFolderLine('posix', '/tmp/x\ny')).toBeNull();
  });

  it.each([
    ['posix', '/p/a.py', { line: "python '/p/a.py'" }],
    ['posix', '/p/A.MJS', { line: "node '/p/A.MJS'" }],
    ['posix', '/p/m.go', { line: "go run '/p/m.go'" }],
    ['posix', '/p/s.sh', { line: "bash '/p/s.sh'" }],
    ['fish', '/p/s.sh', { line: "bash '/p/s.sh'" }],
    ['powershell', '/p/s.sh', { refused: 'unknown' }],
    ['powershell', 'C:\\s.ps1', { line: "& 'C:\\s.ps1'" }],
    ['cmd', 'C:\\s.ps1', { line: 'powershell -ExecutionPolicy Bypass -File "C:\\s.ps1"' }],
    ['posix', '/p/s.ps1', { line: "pwsh -File '/p/s.ps1'" }],
    ['posix', '/p/b.bat', { refused: 'unknown' }],
    ['cmd', 'C:\\b.bat', { line: '"C:\\b.bat"' }],
    ['powershell', 'C:\\b.cmd', { line: "& 'C:\\b.cmd'" }],
    ['posix', '/p/t.exe', { line: "'/p/t.exe'" }],
    ['posix', '/p/README', { refused: 'unknown' }],
    ['posix', '/p/bad\nname.py', { refused: 'unsafe' }],
  ] as Array<[ShellFamily, string, unknown]>)('%s runs %j', (family, path, expected) => {
    expect(runFileLine(family, path)).toEqual(expected);
  });

  it('types lines with carriage returns and drops trailing line breaks', () => {
    expect(toInputLines('a\nb\r\nc\n\n')).toBe('a\rb\rc\r');
    expect(toInputLines('one\rtwo')).toBe('one\rtwo\r');
    expect(toInputLines('\n\n')).toBe('');
    expect(toInputLines('')).toBe('');
  });

  it.each([
    ['"C:\\Program Files\\Git\\bin\\bash.exe" --login -i', ['C:\\Program Files\\Git\\bin\\bash.exe', '--login', '-i']],
    ['  /bin/bash   -l ', ['/bin/bash', '-l']],
    ['a "" b', ['a', '', 'b']],
    ['x"y z"w', ['xy zw']],
    ['', []],
  ])('splits %j', (line, argv) => expect(splitCommandLine(line)).toEqual(argv));
});

describe('choosing the shell', () => {
  const shells: ShellInfo[] = [
    { id: 'bash', name: 'Bash', program: '/bin/bash', args: [] },
    { id: 'pwsh', name: 'PowerShell 7', program: '/opt/pwsh', args: ['-NoLogo'] },
  ];

  it('takes the chosen shell, else the first', () => {
    expect(resolveShell('pwsh', shells, '')).toEqual({ name: 'PowerShell 7', argv: ['/opt/pwsh', '-NoLogo'] });
    expect(resolveShell('', shells, '')).toEqual({ name: 'Bash', argv: ['/bin/bash'] });
    expect(resolveShell('zsh', shells, '')).toEqual({ name: 'Bash', argv: ['/bin/bash'] });
    expect(resolveShell('', [], '')).toEqual({ error: 'No shell was found on this computer. Set one in Settings › Terminal.' });
  });

  it('splits the custom line and names the program', () => {
    expect(resolveShell('custom', shells, '"/opt/my shells/Zsh.EXE" -l')).toEqual({
      name: 'Zsh',
      argv: ['/opt/my shells/Zsh.EXE', '-l'],
    });
    expect(resolveShell('custom', shells, '   ')).toEqual({ error: "Type the shell's command line in Settings › Terminal first." });
  });

  it('offers automatic, each shell and custom', () => {
    expect(shellMenuOptions(shells).map((o) => o.label)).toEqual(['Automatic (Bash)', 'Bash', 'PowerShell 7', 'Custom…']);
    expect(shellMenuOptions([]).map((o) => o.value)).toEqual(['', 'custom']);
    expect(shellMenuOptions([])[0].label).toBe('Automatic');
  });
});

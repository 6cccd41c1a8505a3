import { describe, expect, it } from 'vitest';
import { languageByName, languageForPath, languageNames, PLAIN_TEXT, sniffLanguage } from './languages';

describe('languageForPath', () => {
  it.each([
    ['/p/settings.jsonc', 'JSON'],
    ['/p/manifest.webmanifest', 'JSON'],
    ['/p/data.har', 'JSON'],
    ['/p/Conf.JSON5', 'JSON'],
    ['/p/a.cts', 'TypeScript'],
    ['/p/a.mjs', 'JavaScript'],
    ['/p/view.tsx', 'TSX'],
    ['/p/view.jsx', 'JSX'],
    ['/p/main.rs', 'Rust'],
    ['/p/SCRIPT.PY', 'Python'],
    ['/p/Dockerfile', 'Dockerfile'],
    ['/p/notes.unknownext', PLAIN_TEXT],
  ])('%s opens as %s', (path, name) => {
    expect(languageForPath(path).name).toBe(name);
  });

  it('falls back to the text when the name says nothing', () => {
    expect(languageForPath('/p/LICENSE-no-ext', '<?xml version="1.0"?><a/>').name).toBe('XML');
    expect(languageForPath(null, '#!/usr/bin/env python3\nprint(1)').name).toBe('Python');
    expect(languageForPath(null, 'hello').name).toBe(PLAIN_TEXT);
  });

  it.each([
    ['/a.json', '/b.har', 'json'],
    ['/a.js', '/b.cjs', 'javascript'],
    ['/a.ts', '/b.mts', 'typescript'],
  ])('shares one loaded support between %s and %s (%s)', async (first, second, parser) => {
    const a = await languageForPath(first).load();
    const b = await languageForPath(second).load();
    expect(a?.language.name).toBe(parser);
    expect(a).toBe(b);
  });
});

describe('sniffLanguage', () => {
  it.each([
    ['<?xml version="1.0"?>', 'XML'],
    ['<SVG width="1">', 'XML'],
    ['<!DOCTYPE html>', 'HTML'],
    ['<html lang="en">', 'HTML'],
    ['#!/usr/bin/env node\n', 'JavaScript'],
    ['#!/usr/bin/python3\n', 'Python'],
    ['#!/bin/bash\n', 'Shell'],
    ['#!/bin/sh\n', 'Shell'],
    ['<?php echo 1;', 'PHP'],
    ['  \n{"a": 1}', 'JSON'],
    ['{}', 'JSON'],
    ['[1, 2]', 'JSON'],
    ['[\n  {"a":1}]', 'JSON'],
    ['---\nkey: 1', 'YAML'],
    ['name: value\nother: 2', 'YAML'],
    ['use std::io;', 'Rust'],
    ['#[derive(Debug)]', 'Rust'],
    ['const a: string = "x";', 'TypeScript'],
    ['interface X {}\nexport const a = 1;', null],
    ['export interface Foo {\n}', 'TypeScript'],
    ['const a = 1;', 'JavaScript'],
    ['// comment', 'JavaScript'],
    ['package main\n', 'Go'],
    ['#include <stdio.h>', 'C++'],
    ['using System;', 'C#'],
    // The rules run in order: "package " and "import " are taken by Go and JavaScript first.
    ['package com.example;', 'Go'],
    ['import java.util.List;', 'JavaScript'],
    ['x = 1\ndef f():\n  pass', 'Python'],
    ['select * from t', 'SQL'],
    ['.a { color: red; }', 'CSS'],
    ['# Title', 'Markdown'],
  ])('%j is %s', (text, name) => {
    expect(sniffLanguage(text)).toBe(name);
  });

  it('needs a value after the opening bracket for JSON, so an INI section is not JSON', () => {
    expect(sniffLanguage('[section]\nkey=1')).toBeNull();
    expect(sniffLanguage('[1,2]')).toBe('JSON');
  });

  it('gives nothing for blank text', () => {
    expect(sniffLanguage('  \n\t ')).toBeNull();
    expect(sniffLanguage('')).toBeNull();
  });
});

describe('languageByName', () => {
  it('resolves names and aliases and falls back to Plain Text', () => {
    expect(languageByName('JSON').name).toBe('JSON');
    expect(languageByName('python').name).toBe('Python');
    expect(languageByName('bash').name).toBe('Shell');
    expect(languageByName('no such language').name).toBe(PLAIN_TEXT);
    expect(languageByName(PLAIN_TEXT).name).toBe(PLAIN_TEXT);
  });

  it('gives no support for Plain Text', async () => {
    expect(await languageByName(PLAIN_TEXT).load()).toBeNull();
  });
});

describe('languageNames', () => {
  it('lists Plain Text first, then the languages in alphabetical order', () => {
    expect(languageNames[0]).toBe(PLAIN_TEXT);
    const rest = languageNames.slice(1);
    expect(rest).toEqual([...rest].sort((a, b) => a.localeCompare(b)));
    expect(rest).toContain('Rust');
  });
});

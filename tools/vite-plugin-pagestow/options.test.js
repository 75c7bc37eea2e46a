// The options checked and mapped to pagestow-check's command line.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { checkArguments, checkProgram, validateOptions, writtenIntoOutput } from './options.js';

const root = path.resolve('/proj/web ui');
const dist = path.join(root, 'dist');
const at = (...parts) => path.join(root, ...parts);

describe('checkArguments', () => {
  const cases = [
    ['output alone', { output: 'gen/web.cpp' }, ['dist', '--', '-o', at('gen', 'web.cpp')]],
    [
      'every flag, check options before the folder, pagestow options after --',
      {
        output: '../fw/web.cpp',
        rules: 'web.rules',
        exclude: ['**/*.map', 'stats.html'],
        ignore: 'compacted-text:legal/*.html',
        deviceUrl: ['/api/**', '/events'],
        budget: 65536,
        compare: 'base.json',
        maxGrowth: '2.5%',
        manifest: 'out/web.json',
        markdown: 'out/flash.md',
        treemap: 'out/flash.svg',
        urlRoot: '/ui',
        prefix: 'ui_',
        header: 'app/servlets.h',
        bin: '/opt/pagestow/bin',
      },
      [
        '--rules', at('web.rules'),
        '--exclude', '**/*.map', '--exclude', 'stats.html',
        '--ignore', 'compacted-text:legal/*.html',
        '--device-url', '/api/**', '--device-url', '/events',
        '--budget', '65536',
        '--compare', at('base.json'),
        '--max-growth', '2.5%',
        '--manifest', at('out', 'web.json'),
        '--markdown', at('out', 'flash.md'),
        '--treemap', at('out', 'flash.svg'),
        'dist', '--',
        '-o', path.resolve(root, '../fw/web.cpp'),
        '-r', '/ui', '-p', 'ui_', '-i', 'app/servlets.h',
      ],
    ],
    ['a growth in bytes, a budget of 0', { output: 'w.cpp', maxGrowth: 4096, budget: 0 },
      ['--budget', '0', '--max-growth', '4096', 'dist', '--', '-o', at('w.cpp')]],
    ['an absolute output stays as it is', { output: path.resolve('/elsewhere/web.cpp') },
      ['dist', '--', '-o', path.resolve('/elsewhere/web.cpp')]],
    // Values a shell would read are single arguments, passed on unchanged.
    [
      'values a shell would expand',
      { output: 'a b;$(x).cpp', exclude: ['*', '$(rm -rf ~)', '-o'], urlRoot: '`id` | x', header: "it's.h" },
      ['--exclude', '*', '--exclude', '$(rm -rf ~)', '--exclude', '-o', 'dist', '--',
        '-o', at('a b;$(x).cpp'), '-r', '`id` | x', '-i', "it's.h"],
    ],
  ];
  for (const [name, options, expected] of cases) {
    test(name, () => assert.deepEqual(checkArguments(validateOptions(options), { root, dist }), expected));
  }

  test('the folder is named so that it never reads as an option', () => {
    const folder = (d) => checkArguments({ output: 'w.cpp' }, { root, dist: d }).at(-4);
    assert.equal(folder(at('build', 'site')), path.join('build', 'site'));
    assert.equal(folder(at('-site')), `.${path.sep}-site`);
    assert.equal(folder(root), '.');
    assert.equal(folder(path.resolve(root, '..', 'out')), path.join('..', 'out'));
  });
});

describe('checkProgram', () => {
  test('on PATH by default, in bin (against the root) when given', () => {
    assert.equal(checkProgram({ output: 'w.cpp' }, root), 'pagestow-check');
    assert.equal(checkProgram({ output: 'w.cpp', bin: 'tools/bin' }, root), at('tools', 'bin', 'pagestow-check'));
  });
});

describe('validateOptions', () => {
  const bad = [
    ['no options', undefined, "the plugin takes an object of options, at least { output: 'web.cpp' }"],
    ['an array', ['web.cpp'], 'the plugin takes an object of options'],
    ['no output', { budget: 10 }, "output is required: the path of the source to write, such as 'src/web.cpp'"],
    ['an unknown name, as a typo', { output: 'w.cpp', maxgrowth: '2%' }, "unknown option 'maxgrowth' (known: output, rules, exclude,"],
    ['an empty output', { output: '' }, 'output must be a non-empty string, not ""'],
    ['a budget as text', { output: 'w.cpp', budget: '64k' }, 'budget must be a whole number of bytes (0 or more), not "64k"'],
    ['a negative budget', { output: 'w.cpp', budget: -1 }, 'budget must be a whole number of bytes (0 or more), not number -1'],
    ['a fraction of a byte', { output: 'w.cpp', maxGrowth: 1.5 }, "maxGrowth must be a whole number of bytes or a string such as '2.5%', not number 1.5"],
    ['a glob that is no string', { output: 'w.cpp', exclude: ['*.map', 3] }, 'exclude must be a non-empty string or an array of them, not an array ["*.map", number 3]'],
    ['a NUL in a path', { output: 'w\0.cpp' }, 'output must be a non-empty string'],
    ['a header as an object', { output: 'w.cpp', header: {} }, 'header must be a non-empty string, not an object'],
  ];
  for (const [name, options, message] of bad) {
    test(name, () => assert.throws(() => validateOptions(options), (e) => e.message.startsWith('pagestow: ') && e.message.includes(message)));
  }

  test('every fault in one message', () => {
    assert.throws(
      () => validateOptions({ budget: 'x', prefx: 'ui_' }),
      { message: "pagestow: budget must be a whole number of bytes (0 or more), not \"x\"; unknown option 'prefx' (known: output, rules, exclude, ignore, deviceUrl, budget, compare, maxGrowth, manifest, markdown, treemap, urlRoot, prefix, header, bin); output is required: the path of the source to write, such as 'src/web.cpp'" },
    );
  });

  test('an option given as undefined is left out', () => {
    const options = validateOptions({ output: 'w.cpp', budget: undefined });
    assert.deepEqual(checkArguments(options, { root, dist }), ['dist', '--', '-o', at('w.cpp')]);
  });
});

describe('writtenIntoOutput', () => {
  const cases = [
    ['beside the folder', { output: 'gen/web.cpp', manifest: 'web.json' }, null],
    ['a folder whose name begins as the output folder\'s', { output: 'dist-gen/web.cpp' }, null],
    ['the output in it', { output: 'dist/web.cpp' },
      "pagestow: output 'dist/web.cpp' would be written into the output folder dist, and the next build would embed it: write it elsewhere"],
    ['the manifest and the picture in it, by an absolute path', { output: 'web.cpp', manifest: path.join(dist, 'm.json'), treemap: 'dist/x/flash.svg' },
      `pagestow: manifest '${path.join(dist, 'm.json')}' and treemap 'dist/x/flash.svg' would be written into the output folder dist, and the next build would embed them: write them elsewhere`],
  ];
  for (const [name, options, expected] of cases) {
    test(name, () => assert.equal(writtenIntoOutput(options, { root, dist }), expected));
  }
});

// The plugin's hooks against a stand-in pagestow-check that records how it was
// run and prints what the test gives it; the build test runs the real one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import pagestow from './index.js';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vite-plugin-pagestow-'));
after(() => fs.rmSync(work, { recursive: true }));

// A folder with a stand-in pagestow-check that adds its arguments and working
// directory to the file `calls` beside itself, then prints `stdout` and
// `stderr`, and exits with `status` (or is killed by `signal`).
let standIns = 0;
function standIn({ stdout = '', stderr = '', status = 0, signal }) {
  const bin = path.join(work, `bin${++standIns}`);
  fs.mkdirSync(bin);
  const script = `#!${process.execPath}
const fs = require('node:fs');
fs.appendFileSync(${JSON.stringify(path.join(bin, 'calls'))},
  JSON.stringify({ args: process.argv.slice(2), cwd: process.cwd() }) + '\\n');
process.stdout.write(${JSON.stringify(stdout)});
process.stderr.write(${JSON.stringify(stderr)});
${signal ? `process.kill(process.pid, ${JSON.stringify(signal)});` : `process.exitCode = ${status};`}
`;
  fs.writeFileSync(path.join(bin, 'pagestow-check'), script, { mode: 0o755 });
  const calls = path.join(bin, 'calls');
  return { bin, calls: () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []) };
}

// A build of the plugin with a resolved config as Vite hands it over, and
// what went to the logger and to this.warn.
async function build(options, { build: buildConfig = {}, output = {} } = {}) {
  const root = path.join(work, 'project');
  fs.mkdirSync(root, { recursive: true });
  const seen = { info: [], warn: [], pluginWarn: [] };
  const logger = { info: (m) => seen.info.push(m), warn: (m) => seen.warn.push(m) };
  const plugin = pagestow(options);
  plugin.configResolved({ root, logger, build: { outDir: 'dist', write: true, ...buildConfig } });
  const context = {
    warn: (m) => seen.pluginWarn.push(m),
    error: (m) => {
      throw new Error(m);
    },
  };
  try {
    await plugin.writeBundle.handler.call(context, { dir: path.join(root, 'dist'), ...output });
  } catch (e) {
    seen.error = e.message;
  }
  return { root, seen };
}

describe('the plugin', () => {
  test('runs at the end of vite build only', () => {
    const plugin = pagestow({ output: 'w.cpp' });
    assert.equal(plugin.apply, 'build');
    assert.equal(plugin.enforce, 'post');
    assert.equal(plugin.writeBundle.order, 'post');
    assert.equal(plugin.writeBundle.sequential, true);
  });

  test('a clean run: the arguments as given, in the root; the report and warnings to Vite', async () => {
    const program = standIn({
      stdout: 'dist/w.html:2:1: warning: compaction drops this\n    2 |   a\n      | ^\n1 resource, 1 warning, 0 notes\ntotal 17\n',
      stderr: 'pagestow-check: the link dist/l leads out of the folder; left out\n',
    });
    const { root, seen } = await build({ output: 'gen/$(x) web.cpp', exclude: ['*;rm', '"*.map"'], bin: program.bin });
    assert.equal(seen.error, undefined);
    // One run of the program a build, with the arguments as given.
    assert.deepEqual(program.calls(), [{
      args: ['--exclude', '*;rm', '--exclude', '"*.map"', 'dist', '--', '-o', path.join(root, 'gen', '$(x) web.cpp')],
      cwd: root,
    }]);
    assert.deepEqual(seen.pluginWarn, ['dist/w.html:2:1: warning: compaction drops this\n    2 |   a\n      | ^']);
    assert.deepEqual(seen.info, ['1 resource, 1 warning, 0 notes\ntotal 17', `pagestow: wrote ${path.join('gen', '$(x) web.cpp')}`]);
    assert.deepEqual(seen.warn, ['pagestow-check: the link dist/l leads out of the folder; left out']);
  });

  const failures = [
    ['over the budget: the helper\'s own message', { stdout: 'total 57\npagestow-check: the resources embed 57 bytes, over the budget of 10 bytes by 47\n', status: 1 },
      'pagestow-check: the resources embed 57 bytes, over the budget of 10 bytes by 47'],
    ['a warning not ignored', { stdout: 'dist/a.html: warning: no servlet\n1 resource, 1 warning, 0 notes\n', status: 1 },
      "pagestow-check: 1 warning (exit status 1); fix it or list the kind in the plugin's ignore option"],
    ['a bad command line, said on standard error', { stderr: 'pagestow-check: unknown option --exclude\n', status: 2 },
      'pagestow-check: unknown option --exclude'],
    ['stopped by a signal', { signal: 'SIGTERM' }, 'was stopped by SIGTERM'],
  ];
  for (const [name, behaviour, message] of failures) {
    test(`fails the build: ${name}`, async () => {
      const program = standIn(behaviour);
      const { seen } = await build({ output: 'w.cpp', bin: program.bin });
      assert.ok(seen.error?.includes(message), `error: ${seen.error}`);
      assert.ok(!seen.info.some((line) => line.startsWith('pagestow: wrote')));
    });
  }

  test('no pagestow-check: how to install it, for bin and for PATH', async () => {
    const empty = path.join(work, 'empty');
    fs.mkdirSync(empty);
    const inBin = await build({ output: 'w.cpp', bin: empty });
    assert.match(inBin.seen.error, new RegExp(`^pagestow: no pagestow-check in ${empty.replace(/[\\^$.*+?()[\]{}|]/g, '\\$&')} \\(the bin option\\): install pagestow`));
    const path_ = process.env.PATH;
    process.env.PATH = empty;
    try {
      const onPath = await build({ output: 'w.cpp' });
      assert.match(onPath.seen.error, /^pagestow: no pagestow-check on PATH: install pagestow \(the Debian package, or `cmake --install build --prefix DIR` from its source\) and put its bin folder on PATH, or name that folder with the plugin's bin option$/);
    } finally {
      process.env.PATH = path_;
    }
  });

  test('an SSR build is left alone', async () => {
    const program = standIn({});
    const { seen } = await build({ output: 'w.cpp', bin: program.bin }, { build: { ssr: 'server.js' } });
    assert.deepEqual(seen, { info: [], warn: [], pluginWarn: [] });
    assert.deepEqual(program.calls(), []);
  });

  test('build.write false is said once; several outputs are refused', () => {
    const warned = [];
    const logger = { info() {}, warn: (m) => warned.push(m) };
    pagestow({ output: 'w.cpp' }).configResolved({ root: work, logger, build: { outDir: 'dist', write: false } });
    assert.deepEqual(warned, ['pagestow: build.write is false: nothing is written to check, and w.cpp is left as it is']);
    assert.throws(
      () => pagestow({ output: 'w.cpp' }).configResolved({ root: work, logger, build: { outDir: 'dist', write: true, rollupOptions: { output: [{}, {}] } } }),
      { message: 'pagestow: the build writes 2 outputs; the plugin embeds one output folder' },
    );
  });

  test("Vite's base against the URL root", () => {
    const cases = [
      ['/', undefined, null],
      ['/ui/', '/ui', null],
      ['/ui/', '/ui/', null],
      ['./', '/ui', null],
      ['/', '/ui', "pagestow: Vite's base is '/' but the resources are at /ui/ (urlRoot '/ui'): the pages will ask for URLs the firmware does not have"],
      ['/app/', undefined, "pagestow: Vite's base is '/app/' but the resources are at / (urlRoot not given): the pages will ask for URLs the firmware does not have"],
    ];
    for (const [base, urlRoot, expected] of cases) {
      const warned = [];
      const logger = { info() {}, warn: (m) => warned.push(m) };
      pagestow({ output: 'w.cpp', urlRoot }).configResolved({ root: work, base, logger, build: { outDir: 'dist', write: true } });
      assert.deepEqual(warned, expected ? [expected] : [], `base ${base}, urlRoot ${urlRoot}`);
    }
  });
});

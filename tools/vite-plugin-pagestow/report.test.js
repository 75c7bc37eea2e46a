// What pagestow-check prints, sorted for Vite's logger.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { failureMessage, splitOutput } from './report.js';

describe('splitOutput', () => {
  test('warnings with their source lines, notes and the report, the own messages', () => {
    const stdout = [
      'dist/a.css: note: GZIP makes it no smaller: 30 bytes embedded for 4 bytes in the file',
      'dist/w.html:2:1: warning: in the text of <pre> (line 1, column 1), compaction drops the indentation',
      '    2 |   a',
      '      | ^',
      'dist/x.html: warning: two resources with one URL',
      '3 resources, 2 warnings, 1 note',
      'URL      name    servlet',
      '/a.css   a.css   file_servlet',
      'total    37      57',
      'pagestow-check: the resources embed 57 bytes, over the budget of 10 bytes by 47',
      '',
    ].join('\n');
    const stderr = 'pagestow-check: the link dist/l leads out of the folder; left out\nusage: pagestow-check [options]\n';
    assert.deepEqual(splitOutput(stdout, stderr), {
      warnings: [
        'dist/w.html:2:1: warning: in the text of <pre> (line 1, column 1), compaction drops the indentation\n    2 |   a\n      | ^',
        'dist/x.html: warning: two resources with one URL',
      ],
      messages: [
        'pagestow-check: the resources embed 57 bytes, over the budget of 10 bytes by 47',
        'pagestow-check: the link dist/l leads out of the folder; left out',
      ],
      report: [
        'dist/a.css: note: GZIP makes it no smaller: 30 bytes embedded for 4 bytes in the file',
        '3 resources, 2 warnings, 1 note',
        'URL      name    servlet',
        '/a.css   a.css   file_servlet',
        'total    37      57',
        'usage: pagestow-check [options]',
      ].join('\n'),
    });
  });

  test("a failed run of pagestow: its own lines are the message, CRLF lines too", () => {
    const out = splitOutput('pagestow 1.12\r\npagestow: dist/a.html: cannot open file\r\npagestow-check: pagestow failed: exit status 1\r\n', '');
    assert.deepEqual(out, {
      warnings: [],
      messages: ['pagestow: dist/a.html: cannot open file', 'pagestow-check: pagestow failed: exit status 1'],
      report: 'pagestow 1.12',
    });
  });
});

describe('failureMessage', () => {
  const cases = [
    ['the own lines', { warnings: ['w'], messages: ['pagestow-check: over the budget', 'pagestow-check: more'] }, 1,
      'pagestow-check: over the budget\npagestow-check: more'],
    ['warnings alone', { warnings: ['w'], messages: [] }, 1,
      "pagestow-check: 1 warning (exit status 1); fix it or list the kind in the plugin's ignore option"],
    ['two warnings', { warnings: ['w', 'v'], messages: [] }, 1,
      "pagestow-check: 2 warnings (exit status 1); fix them or list the kind in the plugin's ignore option"],
    ['nothing said', { warnings: [], messages: [] }, 2, 'pagestow-check: exit status 2'],
  ];
  for (const [name, out, status, expected] of cases) {
    test(name, () => assert.equal(failureMessage(out, status), expected));
  }
});

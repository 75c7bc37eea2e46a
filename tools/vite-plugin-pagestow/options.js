// The plugin's options, one row each: its flag, where the flag goes on the
// command line of pagestow-check (before the folder, or after the `--` among
// pagestow's own options), the kind of value, whether the value is a path that
// is read against Vite's root, and whether the check writes that file. The checks and the command line read the
// rows, and the README lists the same names.
import path from 'node:path';

export const optionRows = [
  { name: 'output', flag: '-o', side: 'pagestow', kind: 'text', path: true, writes: true, required: true },
  { name: 'rules', flag: '--rules', side: 'check', kind: 'text', path: true },
  { name: 'exclude', flag: '--exclude', side: 'check', kind: 'list' },
  { name: 'ignore', flag: '--ignore', side: 'check', kind: 'list' },
  { name: 'deviceUrl', flag: '--device-url', side: 'check', kind: 'list' },
  { name: 'budget', flag: '--budget', side: 'check', kind: 'bytes' },
  { name: 'compare', flag: '--compare', side: 'check', kind: 'text', path: true },
  { name: 'maxGrowth', flag: '--max-growth', side: 'check', kind: 'growth' },
  { name: 'manifest', flag: '--manifest', side: 'check', kind: 'text', path: true, writes: true },
  { name: 'markdown', flag: '--markdown', side: 'check', kind: 'text', path: true, writes: true },
  { name: 'treemap', flag: '--treemap', side: 'check', kind: 'text', path: true, writes: true },
  { name: 'urlRoot', flag: '-r', side: 'pagestow', kind: 'text' },
  { name: 'prefix', flag: '-p', side: 'pagestow', kind: 'text' },
  { name: 'header', flag: '-i', side: 'pagestow', kind: 'text' },
  // The folder of the programs, not a flag: the plugin runs BIN/pagestow-check.
  { name: 'bin', flag: null, side: null, kind: 'text', path: true },
];

const rowByName = new Map(optionRows.map((row) => [row.name, row]));

const kindChecks = {
  text: (value) => typeof value === 'string' && value !== '' && !value.includes('\0'),
  list: (value) =>
    (typeof value === 'string' || Array.isArray(value)) &&
    [value].flat().every((item) => typeof item === 'string' && item !== '' && !item.includes('\0')),
  bytes: (value) => Number.isSafeInteger(value) && value >= 0,
  growth: (value) =>
    (Number.isSafeInteger(value) && value >= 0) ||
    (typeof value === 'string' && value !== '' && !value.includes('\0')),
};

const kindNames = {
  text: 'a non-empty string',
  list: 'a non-empty string or an array of them',
  bytes: 'a whole number of bytes (0 or more)',
  growth: "a whole number of bytes or a string such as '2.5%'",
};

// Throws one Error naming every option at fault; returns the options as given.
export function validateOptions(options) {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw new Error("pagestow: the plugin takes an object of options, at least { output: 'web.cpp' }");
  }
  const problems = [];
  for (const [name, value] of Object.entries(options)) {
    const row = rowByName.get(name);
    if (!row) {
      problems.push(`unknown option '${name}' (known: ${optionRows.map((r) => r.name).join(', ')})`);
    } else if (value !== undefined && !kindChecks[row.kind](value)) {
      problems.push(`${name} must be ${kindNames[row.kind]}, not ${describe(value)}`);
    }
  }
  for (const row of optionRows) {
    if (row.required && options[row.name] === undefined) {
      problems.push(`${row.name} is required: the path of the source to write, such as 'src/web.cpp'`);
    }
  }
  if (problems.length > 0) throw new Error(`pagestow: ${problems.join('; ')}`);
  return options;
}

function describe(value) {
  if (Array.isArray(value)) return `an array [${value.map(describe).join(', ')}]`;
  if (typeof value === 'string') return JSON.stringify(value);
  if (value === null) return 'null';
  if (typeof value === 'object') return 'an object';
  return `${typeof value} ${String(value)}`;
}

// The arguments of pagestow-check for the output folder `dist` (absolute) of
// a build whose root is `root`; the program runs in `root`. The folder is
// named relative to the root, as a user types it, so that the warnings name
// files as `dist/index.html`.
export function checkArguments(options, { root, dist }) {
  const value = (row) => (row.path ? path.resolve(root, options[row.name]) : String(options[row.name]));
  const flags = (side) =>
    optionRows
      .filter((row) => row.side === side && options[row.name] !== undefined)
      .flatMap((row) =>
        row.kind === 'list' ? [options[row.name]].flat().flatMap((item) => [row.flag, item]) : [row.flag, value(row)],
      );
  return [...flags('check'), folderArgument(root, dist), '--', ...flags('pagestow')];
}

// The folder as an argument that can never read as an option.
function folderArgument(root, dist) {
  const relative = path.relative(root, dist);
  if (relative === '') return '.';
  if (path.isAbsolute(relative)) return relative;
  return relative.startsWith('-') ? `.${path.sep}${relative}` : relative;
}

// The files the check writes that lie in the output folder, which the next
// build would embed: one message naming them, or null.
export function writtenIntoOutput(options, { root, dist }) {
  const inside = optionRows
    .filter((row) => row.writes && options[row.name] !== undefined)
    .filter((row) => {
      const relative = path.relative(dist, path.resolve(root, options[row.name]));
      return relative !== '' && !relative.startsWith('..') && !path.isAbsolute(relative);
    })
    .map((row) => `${row.name} '${options[row.name]}'`);
  if (inside.length === 0) return null;
  return `pagestow: ${inside.join(' and ')} would be written into the output folder ${path.relative(root, dist) || '.'}, and the next build would embed ${inside.length === 1 ? 'it' : 'them'}: write ${inside.length === 1 ? 'it' : 'them'} elsewhere`;
}

// The program to run: BIN/pagestow-check, or pagestow-check found on PATH.
export function checkProgram(options, root) {
  return options.bin === undefined ? 'pagestow-check' : path.join(path.resolve(root, options.bin), 'pagestow-check');
}

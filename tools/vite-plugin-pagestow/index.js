// vite-plugin-pagestow: after `vite build` has written its output folder,
// runs pagestow-check on that folder as `pagestow-check DIST -- -o OUTPUT`
// does, so the firmware's source, the size report and the budget come with
// every build. All the work is pagestow-check's; the plugin maps the options
// to its flags and hands what it prints to Vite's logger.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { checkArguments, checkProgram, validateOptions, writtenIntoOutput } from './options.js';
import { failureMessage, splitOutput } from './report.js';

export default function pagestow(options) {
  validateOptions(options);
  let config;
  return {
    name: 'pagestow',
    apply: 'build',
    enforce: 'post',
    configResolved(resolved) {
      config = resolved;
      const outputs = config.build.rolldownOptions?.output ?? config.build.rollupOptions?.output;
      if (Array.isArray(outputs) && outputs.length > 1) {
        throw new Error(`pagestow: the build writes ${outputs.length} outputs; the plugin embeds one output folder`);
      }
      const intoOutput = writtenIntoOutput(options, { root: config.root, dist: path.resolve(config.root, config.build.outDir) });
      if (intoOutput) throw new Error(intoOutput);
      const mismatch = baseMismatch(config.base, options.urlRoot);
      if (mismatch) config.logger.warn(mismatch);
      if (config.build.write === false) {
        config.logger.warn(`pagestow: build.write is false: nothing is written to check, and ${options.output} is left as it is`);
      }
    },
    // writeBundle, not closeBundle: it runs only when the folder was written
    // (never for build.write false or a failed build), and an error thrown here
    // fails the build as Vite's own do, in watch mode too, where an error from
    // closeBundle is left unhandled. `post` and `sequential` make it wait for
    // every other plugin's writeBundle, and Vite copies the public folder before.
    writeBundle: {
      order: 'post',
      sequential: true,
      async handler(outputOptions) {
        // An SSR build's output is the server's, not the device's pages.
        if (config.build.ssr || this.environment?.config?.consumer === 'server') return;
        const dist = outputOptions.dir ?? path.resolve(config.root, config.build.outDir);
        const program = checkProgram(options, config.root);
        const args = checkArguments(options, { root: config.root, dist });
        const run = await runProgram(program, args, config.root, options.bin);
        if (run.error) this.error(run.error);
        const out = splitOutput(run.stdout, run.stderr);
        for (const warning of out.warnings) this.warn(warning);
        if (out.report) config.logger.info(out.report);
        if (run.status !== 0) this.error(failureMessage(out, run.status));
        for (const message of out.messages) config.logger.warn(message);
        config.logger.info(`pagestow: wrote ${path.relative(config.root, path.resolve(config.root, options.output))}`);
      },
    },
  };
}

// The pages ask for their assets under Vite's base, and the firmware has them
// under the URL root: an absolute base other than that root's folder is named.
function baseMismatch(base, urlRoot) {
  if (typeof base !== 'string' || !base.startsWith('/')) return null;
  const folder = `${(urlRoot ?? '').replace(/\/+$/, '')}/`;
  if (base === folder) return null;
  return `pagestow: Vite's base is '${base}' but the resources are at ${folder} (urlRoot ${urlRoot === undefined ? 'not given' : `'${urlRoot}'`}): the pages will ask for URLs the firmware does not have`;
}

// Runs the program with an argument array (never a shell) and collects what
// it prints; resolves with { error } when it cannot be started or is stopped.
function runProgram(program, args, cwd, bin) {
  return new Promise((resolve) => {
    let child;
    try {
      child = spawn(program, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
    } catch (e) {
      resolve({ error: `pagestow: cannot run ${program}: ${e.message}` });
      return;
    }
    const stdout = [];
    const stderr = [];
    child.stdout.on('data', (chunk) => stdout.push(chunk));
    child.stderr.on('data', (chunk) => stderr.push(chunk));
    child.on('error', (e) => resolve({ error: startError(program, bin, e) }));
    child.on('close', (status, signal) => {
      if (signal) {
        resolve({ error: `pagestow: ${program} was stopped by ${signal}` });
        return;
      }
      resolve({ status, stdout: Buffer.concat(stdout).toString(), stderr: Buffer.concat(stderr).toString() });
    });
  });
}

function startError(program, bin, e) {
  if (e.code !== 'ENOENT') return `pagestow: cannot run ${program}: ${e.message}`;
  const where =
    bin === undefined
      ? 'no pagestow-check on PATH'
      : `no pagestow-check in ${path.dirname(program)} (the bin option)`;
  return (
    `pagestow: ${where}: install pagestow (the Debian package, or ` +
    '`cmake --install build --prefix DIR` from its source) and put its bin folder on PATH, ' +
    "or name that folder with the plugin's bin option"
  );
}

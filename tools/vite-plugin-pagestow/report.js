// What pagestow-check printed, sorted for Vite's logger: each warning with the
// source lines under it (for this.warn), the program's own messages (its
// failure's reason), and the rest (the notes and the size report, for
// logger.info). The text itself is passed on as the program wrote it.

// A warning begins as a compiler's does: "FILE[:LINE:COL]: warning: ...".
const warningStart = /^\S.*?: warning: /;
// Lines of the helpers' own messages, and pagestow's when its run fails.
const ownMessage = /^pagestow(-check)?: /;

export function splitOutput(stdout, stderr) {
  const warnings = [];
  const messages = [];
  const report = [];
  let inWarning = false;
  for (const line of lines(stdout)) {
    if (warningStart.test(line)) {
      warnings.push([line]);
      inWarning = true;
    } else if (inWarning && /^\s/.test(line)) {
      // The source line and the caret under the column.
      warnings[warnings.length - 1].push(line);
    } else {
      inWarning = false;
      (ownMessage.test(line) ? messages : report).push(line);
    }
  }
  // Standard error holds the own messages of a bad command line, then the usage,
  // which speaks of flags the plugin wrote: it goes with the report.
  for (const line of lines(stderr)) (ownMessage.test(line) ? messages : report).push(line);
  return { warnings: warnings.map((block) => block.join('\n')), messages, report: report.join('\n') };
}

function lines(text) {
  const all = text.split(/\r?\n/);
  if (all[all.length - 1] === '') all.pop();
  return all;
}

// The message that fails the build: the program's own lines, or, where it
// printed none (warnings alone make its exit status 1), what made it fail.
export function failureMessage({ warnings, messages }, status) {
  if (messages.length > 0) return messages.join('\n');
  if (warnings.length > 0) {
    return `pagestow-check: ${warnings.length} warning${warnings.length === 1 ? '' : 's'} (exit status ${status}); fix ${warnings.length === 1 ? 'it' : 'them'} or list the kind in the plugin's ignore option`;
  }
  return `pagestow-check: exit status ${status}`;
}

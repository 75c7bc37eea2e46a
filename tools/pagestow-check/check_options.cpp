#include "pagestow-check/check_options.h"

#include "helperlib/option_loop.h"

const char* const check_usage =
    "usage: pagestow-check [--source FILE] [--sort size] [--budget BYTES] [--manifest FILE]\n"
    "                      [--compare BASE.json] [--max-growth BYTES|P%] [--format text|markdown]\n"
    "                      [--markdown FILE] [--treemap FILE.svg]\n"
    "                      [--no-report] [--warn-only] [--pagestow PATH] [--run-timeout SECONDS]\n"
    "                      [--] <the arguments of pagestow>\n"
    "       pagestow-check [options] [--rules FILE] [--exclude GLOB]... DIR [-- <options of pagestow>]\n"
    "Runs pagestow on the arguments in a directory of its own (or, with --source, reads the\n"
    "source that pagestow already wrote from them), warns where its rules change what a page\n"
    "seems to say, and reports the size of every resource.\n"
    "  --source FILE    read FILE, written by pagestow from these arguments; do not run it\n"
    "  --sort size      the report lists the largest resources first\n"
    "  --budget BYTES   exit status 1 when the embedded bytes together are more than BYTES\n"
    "  --manifest FILE  write every resource, its sizes and the SHA-256 of its bytes as JSON\n"
    "  --compare BASE.json  report what changed against the manifest of a base build\n"
    "  --max-growth BYTES|P%  exit status 1 when the embedded bytes grew more than that against BASE\n"
    "  --format markdown  the report as Markdown for a review comment\n"
    "  --markdown FILE  write the report as Markdown to FILE\n"
    "  --treemap FILE.svg  draw every resource as a rectangle of its embedded size\n"
    "  --no-report      leave the size report out\n"
    "  --warn-only      warnings do not make the exit status 1\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "  --run-timeout SECONDS  a run of pagestow still going after SECONDS fails (default 120)\n"
    "  --rules FILE     the servlet and flags of a folder's files: one \"globs servlet[,flags]\" a line\n"
    "  --exclude GLOB   leave the folder's files that GLOB matches out (repeatable)\n"
    "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
    "pages with page_servlet and the rest with file_servlet (text assets compressed).\n"
    "Exit status: 0 clean, 1 warnings, over the budget or the growth or a failed run,\n"
    "2 a bad command line or a bad manifest to compare with.\n";

std::string parse_check_options(int argc, const char* const* argv, check_options& out) {
  const std::string ok;
  const std::vector<program_option> options = {
      {"--no-report", nullptr, [&](const std::string&) { out.report = false; return ok; }},
      {"--warn-only", nullptr, [&](const std::string&) { out.warnings_fail = false; return ok; }},
      {"--sort", "--sort takes one value: size",
       [&](const std::string& value) {
         if (value != "size") return std::string("--sort takes one value: size");
         out.sort_by_size = true;
         return ok;
       }},
      {"--budget", "--budget needs a number of bytes",
       [&](const std::string& value) {
         if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
           return "bad budget '" + value + "' (a number of bytes)";
         out.budget = std::stoull(value);
         return ok;
       }},
      text_option("--manifest", "--manifest needs a path", out.manifest),
      text_option("--source", "--source needs a path", out.source),
      pagestow_option(out.pagestow),
      run_timeout_option(out.run_timeout),
      // A folder in one command.
      rules_option(out.rules),
      exclude_option(out.excludes),
  };
  std::vector<program_option> all = options;
  for (program_option& o : review_option_rows(out.review)) all.push_back(std::move(o));
  std::string error = read_options(argc, argv, all, out.arguments, &out.after_dashes);
  if (error.empty() && out.review.max_growth && out.review.compare.empty()) error = "--max-growth needs --compare BASE.json";
  return error;
}

/*
 * Turns the command line of pagestow-check into a check_options. One table of rows serves both the
 * parsing and the help text: a row carries an option's name, its texts and, for an option spelled
 * out here, a function that writes into the caller's struct. Those functions capture the struct by
 * reference, so it has to outlive the table. Parsing hands the table to read_options and then
 * checks a rule that spans two options.
 */
#include "pagestow-check/check_options.h"

#include "helperlib/option_loop.h"

namespace {

// The rows of the command line, which fill in out; --help lists them in this order.
std::vector<program_option> check_option_rows(check_options& out) {
  std::vector<program_option> options = {
      text_option("--source", "--source needs a path", out.source, "FILE",
                  "read FILE, written by pagestow from these arguments; do not run it"),
      {"--sort", "--sort takes one value: size",
       [&out](const std::string& value) {
         // A setter answers with the empty text when it took the value, else with the message to
         // show.
         if (value != "size") return std::string("--sort takes one value: size");
         out.sort_by_size = true;
         return std::string();
       },
       "size", "the report lists the largest resources first"},
      {"--budget", "--budget needs a number of bytes",
       [&out](const std::string& value) {
         // At most 18 digits keep std::stoull from overflowing, since 2^64 is about 1.8 * 10^19.
         // The digit test also refuses a sign, which stoull would take: "-1" would become the
         // largest value.
         if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
           return "bad budget '" + value + "' (a number of bytes)";
         out.budget = std::stoull(value);
         return std::string();
       },
       "BYTES", "exit status 1 when the embedded bytes together are more than BYTES"},
      text_option("--manifest", "--manifest needs a path", out.manifest, "FILE",
                  "write every resource, its sizes and the SHA-256 of its bytes as JSON"),
  };
  // Added before the second list, so that --help shows these rows between --manifest and
  // --no-report.
  for (program_option& o : review_option_rows(out.review)) options.push_back(std::move(o));
  const std::vector<program_option> more = {
      {"--no-report", nullptr, [&out](const std::string&) { out.report = false; return std::string(); }, nullptr,
       "leave the size report out"},
      {"--warn-only", nullptr, [&out](const std::string&) { out.warnings_fail = false; return std::string(); },
       nullptr, "warnings do not make the exit status 1"},
      ignore_option(out.ignores),
      pagestow_option(out.pagestow),
      run_timeout_option(out.run_timeout),
      device_url_option(out.device_urls),
      // A folder in one command.
      rules_option(out.rules),
      exclude_option(out.excludes),
  };
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

}  // namespace

std::string parse_check_options(int argc, const char* const* argv, check_options& out) {
  std::string error = read_options(argc, argv, check_option_rows(out), out.arguments, &out.after_dashes);
  // Checked once the whole line is read, so the two options may come in either order. An earlier
  // message, or "help", is kept.
  if (error.empty() && out.review.max_growth && out.review.compare.empty()) error = "--max-growth needs --compare BASE.json";
  return error;
}

std::string check_usage() {
  // The rows need a struct to refer to, even where only their texts are wanted.
  check_options unused;
  return usage_text("pagestow-check", check_option_rows(unused),
                    "Runs pagestow on the arguments in a directory of its own (or, with --source, reads the\n"
                    "source that pagestow already wrote from them), warns where its rules change what a page\n"
                    "seems to say, and reports the size of every resource.\n",
                    "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
                    "pages with page_servlet and the rest with file_servlet (text assets compressed\n"
                    "where that makes them smaller), source maps left out.\n"
                    "Exit status: 0 clean, 1 warnings, over the budget or the growth or a failed run,\n"
                    "2 a bad command line or a bad manifest to compare with.\n");
}

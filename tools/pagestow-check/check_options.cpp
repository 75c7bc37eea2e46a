#include "pagestow-check/check_options.h"

#include "helperlib/option_loop.h"

const char* const check_usage =
    "usage: pagestow-check [--source FILE] [--sort size] [--budget BYTES] [--manifest FILE]\n"
    "                      [--no-report] [--warn-only] [--pagestow PATH] [--] <the arguments of pagestow>\n"
    "Runs pagestow on the arguments in a directory of its own (or, with --source, reads the\n"
    "source that pagestow already wrote from them), warns where its rules change what a page\n"
    "seems to say, and reports the size of every resource.\n"
    "  --source FILE    read FILE, written by pagestow from these arguments; do not run it\n"
    "  --sort size      the report lists the largest resources first\n"
    "  --budget BYTES   exit status 1 when the embedded bytes together are more than BYTES\n"
    "  --manifest FILE  write every resource, its sizes and the SHA-256 of its bytes as JSON\n"
    "  --no-report      leave the size report out\n"
    "  --warn-only      warnings do not make the exit status 1\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "Exit status: 0 clean, 1 warnings, over the budget or a failed run, 2 a bad command line.\n";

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
      {"--manifest", "--manifest needs a path",
       [&](const std::string& value) {
         out.manifest = value;
         return value.empty() ? std::string("--manifest needs a path") : ok;
       }},
      {"--source", "--source needs a path",
       [&](const std::string& value) {
         out.source = value;
         return value.empty() ? std::string("--source needs a path") : ok;
       }},
      {"--pagestow", "--pagestow needs a path",
       [&](const std::string& value) {
         out.pagestow = value;
         return value.empty() ? std::string("--pagestow needs a path") : ok;
       }},
  };
  return read_options(argc, argv, options, out.arguments);
}

#include "pagestow-check/check_options.h"

#include <cstring>

#include "helperlib/long_option.h"

const char* const check_usage =
    "usage: pagestow-check [--source FILE] [--sort size] [--budget BYTES] [--manifest FILE]\n"
    "                      [--no-report] [--warn-only] [--pagestow PATH] [--] <the arguments of pagestow>\n"
    "       pagestow-check [options] [--rules FILE] DIR [-- <options of pagestow>]\n"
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
    "  --rules FILE     the servlet and flags of a folder's files: one \"globs servlet[,flags]\" a line\n"
    "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
    "pages with page_servlet and the rest with file_servlet (text assets compressed).\n"
    "Exit status: 0 clean, 1 warnings, over the budget or a failed run, 2 a bad command line.\n";

std::string parse_check_options(int argc, const char* const* argv, check_options& out) {
  int i = 0;
  auto value_of = [&](const char* name, std::string& value) { return long_option_value(argc, argv, i, name, value); };
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    std::string value;
    int found = 0;
    if (std::strcmp(arg, "--") == 0) {
      out.after_dashes = true;
      ++i;
      break;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return "help";
    } else if (std::strcmp(arg, "--no-report") == 0) {
      out.report = false;
    } else if (std::strcmp(arg, "--warn-only") == 0) {
      out.warnings_fail = false;
    } else if ((found = value_of("--sort", value)) != 0) {
      if (found < 0 || value != "size") return "--sort takes one value: size";
      out.sort_by_size = true;
    } else if ((found = value_of("--budget", value)) != 0) {
      if (found < 0) return "--budget needs a number of bytes";
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
        return "bad budget '" + value + "' (a number of bytes)";
      out.budget = std::stoull(value);
    } else if ((found = value_of("--manifest", value)) != 0) {
      if (found < 0 || value.empty()) return "--manifest needs a path";
      out.manifest = value;
    } else if ((found = value_of("--source", value)) != 0) {
      if (found < 0 || value.empty()) return "--source needs a path";
      out.source = value;
    } else if ((found = value_of("--pagestow", value)) != 0) {
      if (found < 0 || value.empty()) return "--pagestow needs a path";
      out.pagestow = value;
    } else if ((found = value_of("--rules", value)) != 0) {
      if (found < 0 || value.empty()) return "--rules needs a file";
      out.rules = value;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      return std::string("unknown option ") + arg + " (pagestow's arguments follow \"--\")";
    } else {
      break;
    }
  }
  for (; i < argc; ++i) out.arguments.emplace_back(argv[i]);
  return std::string();
}

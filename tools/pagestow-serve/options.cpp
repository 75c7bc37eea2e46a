#include "pagestow-serve/options.h"

#include <cstdlib>
#include <cstring>

#include "helperlib/long_option.h"

const char* const serve_usage =
    "usage: pagestow-serve [--port N] [--bind ADDR] [--reload] [--check] [--pagestow PATH]\n"
    "                      [--proxy URL] [--] <the arguments of pagestow>\n"
    "       pagestow-serve [options] [--rules FILE] DIR [-- <options of pagestow>]\n"
    "Runs pagestow on the arguments and serves the resources it stows, as the firmware will,\n"
    "on http://127.0.0.1:8080/ (--port 0 picks a free port). A change of a resource or of an\n"
    "include file runs pagestow again; the overview is at /_pagestow/.\n"
    "  --reload         open pages reload themselves after a change\n"
    "  --check          print the warnings of the overview and exit (1 when there are any)\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "  --proxy URL      send what is not a resource to the device at http://host[:port][/path]\n"
    "  --rules FILE     the servlet and flags of a folder's files: one \"globs servlet[,flags]\" a line\n"
    "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
    "pages with page_servlet and the rest with file_servlet (text assets compressed).\n";

std::string parse_serve_options(int argc, const char* const* argv, serve_options& out) {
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
    } else if (std::strcmp(arg, "--reload") == 0) {
      out.reload = true;
    } else if (std::strcmp(arg, "--check") == 0) {
      out.check = true;
    } else if ((found = value_of("--port", value)) != 0) {
      if (found < 0) return "--port needs a value";
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) return "bad port '" + value + "'";
      out.port = static_cast<int>(port);
    } else if ((found = value_of("--bind", value)) != 0) {
      if (found < 0 || value.empty()) return "--bind needs an address";
      out.bind = value;
    } else if ((found = value_of("--pagestow", value)) != 0) {
      if (found < 0 || value.empty()) return "--pagestow needs a path";
      out.pagestow = value;
    } else if ((found = value_of("--proxy", value)) != 0) {
      if (found < 0 || value.empty()) return "--proxy needs a URL";
      out.proxy = value;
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

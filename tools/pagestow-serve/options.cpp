#include "pagestow-serve/options.h"

#include <cstdlib>

#include "helperlib/option_loop.h"

const char* const serve_usage =
    "usage: pagestow-serve [--port N] [--bind ADDR] [--reload] [--check] [--pagestow PATH]\n"
    "                      [--proxy URL] [--run-timeout SECONDS] [--] <the arguments of pagestow>\n"
    "Runs pagestow on the arguments and serves the resources it stows, as the firmware will,\n"
    "on http://127.0.0.1:8080/ (--port 0 picks a free port). A change of a resource or of an\n"
    "include file runs pagestow again; the overview is at /_pagestow/.\n"
    "  --reload         open pages reload themselves after a change\n"
    "  --check          print the warnings of the overview and exit (1 when there are any)\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "  --run-timeout SECONDS  a run of pagestow still going after SECONDS fails (default 120)\n"
    "  --proxy URL      send what is not a resource to the device at http://host[:port][/path]\n";

std::string parse_serve_options(int argc, const char* const* argv, serve_options& out) {
  const std::string ok;
  const std::vector<program_option> options = {
      {"--reload", nullptr, [&](const std::string&) { out.reload = true; return ok; }},
      {"--check", nullptr, [&](const std::string&) { out.check = true; return ok; }},
      {"--port", "--port needs a value",
       [&](const std::string& value) {
         char* end = nullptr;
         long port = std::strtol(value.c_str(), &end, 10);
         if (value.empty() || *end != '\0' || port < 0 || port > 65535) return "bad port '" + value + "'";
         out.port = static_cast<int>(port);
         return ok;
       }},
      {"--bind", "--bind needs an address",
       [&](const std::string& value) {
         out.bind = value;
         return value.empty() ? std::string("--bind needs an address") : ok;
       }},
      {"--pagestow", "--pagestow needs a path",
       [&](const std::string& value) {
         out.pagestow = value;
         return value.empty() ? std::string("--pagestow needs a path") : ok;
       }},
      {"--proxy", "--proxy needs a URL",
       [&](const std::string& value) {
         out.proxy = value;
         return value.empty() ? std::string("--proxy needs a URL") : ok;
       }},
      run_timeout_option(out.run_timeout),
  };
  return read_options(argc, argv, options, out.arguments);
}

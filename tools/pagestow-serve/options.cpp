#include "pagestow-serve/options.h"

#include <cstdint>
#include <cstdlib>

#include "helperlib/option_loop.h"

const char* const serve_usage =
    "usage: pagestow-serve [--port N] [--bind ADDR] [--reload] [--check] [--pagestow PATH]\n"
    "                      [--proxy URL] [--run-timeout SECONDS] [--allow-host NAME] [--max-body SIZE]\n"
    "                      [--max-headers N] [--max-header-bytes SIZE] [--] <the arguments of pagestow>\n"
    "       pagestow-serve [options] [--rules FILE] [--exclude GLOB]... DIR [-- <options of pagestow>]\n"
    "Runs pagestow on the arguments and serves the resources it stows, as the firmware will,\n"
    "on http://127.0.0.1:8080/ (--port 0 picks a free port). A change of a resource or of an\n"
    "include file runs pagestow again; the overview is at /_pagestow/.\n"
    "  --reload         open pages reload themselves after a change\n"
    "  --check          print the warnings of the overview and exit (1 when there are any)\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "  --run-timeout SECONDS  a run of pagestow still going after SECONDS fails (default 120)\n"
    "  --proxy URL      send what is not a resource to the device at http://host[:port][/path]\n"
    "  --allow-host NAME  answer requests addressed to NAME too (repeatable; 'any': every name)\n"
    "  --max-body SIZE  the largest request body passed to the device (default 64M)\n"
    "  --max-headers N  the most header lines of a request (default 100)\n"
    "  --max-header-bytes SIZE  the longest request head (default 32K)\n"
    "  --rules FILE     the servlet and flags of a folder's files: one \"globs servlet[,flags]\" a line\n"
    "  --exclude GLOB   leave the folder's files that GLOB matches out (repeatable)\n"
    "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
    "pages with page_servlet and the rest with file_servlet (text assets compressed).\n";

namespace {

// A size in bytes, with K, M or G for 1024, 1024^2 or 1024^3, from 1 to most;
// false when it is none.
bool read_size(const std::string& text, std::uint64_t most, std::uint64_t& out) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > (std::uint64_t(1) << 40)) return false;
    n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  const std::string unit = text.substr(i);
  const int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20
                                                                       : unit == "G" || unit == "g" ? 30 : -1;
  if (i == 0 || shift < 0) return false;
  out = n << shift;
  return out >= 1 && out <= most;
}

// The limits of a request and the Host names it may be addressed to.
void add_request_options(std::vector<program_option>& options, serve_options& out) {
  const std::string ok;
  options.push_back({"--allow-host", "--allow-host needs a name", [&out, ok](const std::string& value) {
                       out.allow_hosts.push_back(value);
                       return value.empty() ? std::string("--allow-host needs a name") : ok;
                     }});
  auto size_option = [&options, ok](const char* name, const char* missing, std::uint64_t most, auto set) {
    options.push_back({name, missing, [name, most, set, ok](const std::string& value) {
                         std::uint64_t n = 0;
                         if (!read_size(value, most, n)) return "bad value '" + value + "' for " + name;
                         set(n);
                         return ok;
                       }});
  };
  size_option("--max-body", "--max-body needs a size", std::uint64_t(1) << 40, [&out](std::uint64_t n) { out.limits.body_bytes = n; });
  size_option("--max-headers", "--max-headers needs a value", 100000, [&out](std::uint64_t n) { out.limits.header_count = n; });
  size_option("--max-header-bytes", "--max-header-bytes needs a size", std::uint64_t(1) << 24,
              [&out](std::uint64_t n) { out.limits.header_bytes = static_cast<std::size_t>(n); });
}

}  // namespace

std::string parse_serve_options(int argc, const char* const* argv, serve_options& out) {
  const std::string ok;
  std::vector<program_option> options = {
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
      text_option("--bind", "--bind needs an address", out.bind),
      pagestow_option(out.pagestow),
      text_option("--proxy", "--proxy needs a URL", out.proxy),
      run_timeout_option(out.run_timeout),
      // A folder in one command.
      rules_option(out.rules),
      exclude_option(out.excludes),
  };
  add_request_options(options, out);
  return read_options(argc, argv, options, out.arguments, &out.after_dashes);
}

#include "pagestow-serve/options.h"

#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "helperlib/long_option.h"

const char* const serve_usage =
    "usage: pagestow-serve [--port N] [--bind ADDR] [--reload] [--check] [--pagestow PATH]\n"
    "                      [--proxy URL] [--] <the arguments of pagestow>\n"
    "Runs pagestow on the arguments and serves the resources it stows, as the firmware will,\n"
    "on http://127.0.0.1:8080/ (--port 0 picks a free port). A change of a resource or of an\n"
    "include file runs pagestow again; the overview is at /_pagestow/.\n"
    "  --reload         open pages reload themselves after a change\n"
    "  --check          print the warnings of the overview and exit (1 when there are any)\n"
    "  --pagestow PATH  the pagestow program to run (default: the one beside this program)\n"
    "  --proxy URL      send what is not a resource to the device at http://host[:port][/path]\n"
    "  --allow-host NAME  answer requests addressed to NAME too (repeatable; 'any': every name)\n"
    "  --max-body SIZE  the largest request body passed to the device (default 64M)\n"
    "  --max-headers N  the most header lines of a request (default 100)\n"
    "  --max-header-bytes SIZE  the longest request head (default 32K)\n";

namespace {

// A size in bytes, with K, M or G for 1024, 1024^2 or 1024^3; false when it is none.
bool read_size(const std::string& text, std::uint64_t& out) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > (std::uint64_t(1) << 40)) return false;
    n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i == 0) return false;
  const std::string unit = text.substr(i);
  const int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20
                                                                       : unit == "G" || unit == "g" ? 30 : -1;
  if (shift < 0) return false;
  out = n << shift;
  return true;
}

}  // namespace

std::string parse_serve_options(int argc, const char* const* argv, serve_options& out) {
  int i = 0;
  auto value_of = [&](const char* name, std::string& value) { return long_option_value(argc, argv, i, name, value); };
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    std::string value;
    int found = 0;
    if (std::strcmp(arg, "--") == 0) {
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
    } else if ((found = value_of("--allow-host", value)) != 0) {
      if (found < 0 || value.empty()) return "--allow-host needs a name";
      out.allow_hosts.push_back(value);
    } else if ((found = value_of("--max-body", value)) != 0 || (found = value_of("--max-headers", value)) != 0 ||
               (found = value_of("--max-header-bytes", value)) != 0) {
      const std::string name = std::string(arg).substr(0, std::string(arg).find('='));
      std::uint64_t n = 0;
      if (found < 0) return name + " needs a value";
      if (!read_size(value, n) || n == 0 || (name == "--max-headers" && n > 100000) ||
          (name == "--max-header-bytes" && n > (std::uint64_t(1) << 24)))
        return "bad value '" + value + "' for " + name;
      if (name == "--max-body") out.limits.body_bytes = n;
      if (name == "--max-headers") out.limits.header_count = static_cast<std::size_t>(n);
      if (name == "--max-header-bytes") out.limits.header_bytes = static_cast<std::size_t>(n);
    } else if (std::strncmp(arg, "--", 2) == 0) {
      return std::string("unknown option ") + arg + " (pagestow's arguments follow \"--\")";
    } else {
      break;
    }
  }
  for (; i < argc; ++i) out.arguments.emplace_back(argv[i]);
  return std::string();
}

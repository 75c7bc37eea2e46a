/*
 * Turns the command line into a serve_options and builds the --help text from the same table of
 * rows, so an option added to the table reaches both. A row pairs an option's name and help with a
 * function that stores the value and returns the empty text, or a message when the value is bad.
 * These functions keep references into the serve_options they were built for, so that object has
 * to outlive the rows. The rows for request limits and host names come from a helper of their own,
 * which shares one reader for sizes and counts.
 */
#include "pagestow-serve/options.h"

#include <cstdint>
#include <cstdlib>

#include "helperlib/option_loop.h"

namespace {

// A size in bytes, with K, M or G for 1024, 1024^2 or 1024^3, from 1 to most;
// false when it is none.
bool read_size(const std::string& text, std::uint64_t most, std::uint64_t& out) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before the multiplication: n is at most 2^40 here, so n * 10 + 9 stays far within 64
    // bits. A text of twenty nines is refused at its 14th digit, not at its end.
    if (n > (std::uint64_t(1) << 40)) return false;
    n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  const std::string unit = text.substr(i);
  // What follows the digits must be exactly one known letter or nothing: "64k" gives shift 10,
  // while "12T" and "1KB" give -1.
  const int shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20
                                                                       : unit == "G" || unit == "g" ? 30 : -1;
  // i is 0 when the text does not begin with a digit, as in "M", "-1" or the empty text.
  if (i == 0 || shift < 0) return false;
  // out is written before the range is checked, so after a false return it may hold a refused
  // value.
  out = n << shift;
  return out >= 1 && out <= most;
}

// The limits of a request and the Host names it may be addressed to.
void add_request_options(std::vector<program_option>& options, serve_options& out) {
  // Captured by copy in the functions below, which run after this function has returned.
  const std::string ok;
  options.push_back({"--allow-host", "--allow-host needs a name",
                     [&out, ok](const std::string& value) {
                       out.allow_hosts.push_back(value);
                       return value.empty() ? std::string("--allow-host needs a name") : ok;
                     },
                     "NAME", "answer requests addressed to NAME too (repeatable; 'any': every name)"});
  // Builds one row around read_size. The name pointer and set are copied into the row; name has to
  // stay valid as long as the row does, which the string literals passed below ensure.
  auto size_option = [&options, ok](const char* name, const char* missing, std::uint64_t most, auto set,
                                    const char* value_name, const char* help) {
    options.push_back({name, missing,
                       [name, most, set, ok](const std::string& value) {
                         // Read into a local first, so that a refused value leaves the limit in
                         // out as it was.
                         std::uint64_t n = 0;
                         if (!read_size(value, most, n)) return "bad value '" + value + "' for " + name;
                         set(n);
                         return ok;
                       },
                       value_name, help});
  };
  size_option("--max-body", "--max-body needs a size", std::uint64_t(1) << 40,
              [&out](std::uint64_t n) { out.limits.body_bytes = n; }, "SIZE",
              "the largest request body passed to the device (default 64M)");
  // A count goes through the same reader as the sizes, so "1K" is taken too and means 1024 lines.
  size_option("--max-headers", "--max-headers needs a value", 100000,
              [&out](std::uint64_t n) { out.limits.header_count = n; }, "N",
              "the most header lines of a request (default 100)");
  // The bound is 16M, so "16M" passes and "17M" is refused; the cast to std::size_t loses nothing
  // even where that has 32 bits.
  size_option("--max-header-bytes", "--max-header-bytes needs a size", std::uint64_t(1) << 24,
              [&out](std::uint64_t n) { out.limits.header_bytes = static_cast<std::size_t>(n); }, "SIZE",
              "the longest request head (default 32K)");
}

// The rows of the command line, which fill in out; --help lists them in this order.
std::vector<program_option> serve_option_rows(serve_options& out) {
  std::vector<program_option> options = {
      {"--port", "--port needs a value",
       [&out](const std::string& value) {
         char* end = nullptr;
         long port = std::strtol(value.c_str(), &end, 10);
         // An empty value needs its own test: strtol gives 0 for it with end at the terminator,
         // which would pass as port 0. "8o" stops at the 'o', and a number too large for long
         // comes back as LONG_MAX, beyond 65535.
         if (value.empty() || *end != '\0' || port < 0 || port > 65535) return "bad port '" + value + "'";
         out.port = static_cast<int>(port);
         return std::string();
       },
       "N", "the port to listen on (default 8080; 0 picks a free one)"},
      text_option("--bind", "--bind needs an address", out.bind, "ADDRESS",
                  "the address to listen on (default 127.0.0.1)"),
      {"--reload", nullptr, [&out](const std::string&) { out.reload = true; return std::string(); }, nullptr,
       "open pages reload themselves after a change"},
      {"--check", nullptr, [&out](const std::string&) { out.check = true; return std::string(); }, nullptr,
       "print the warnings of the overview and exit (1 when there are any)"},
      pagestow_option(out.pagestow),
      run_timeout_option(out.run_timeout),
      text_option("--proxy", "--proxy needs a URL", out.proxy, "URL",
                  "send what is not a resource to the device at http://host[:port][/path]"),
      device_url_option(out.device_urls),
  };
  add_request_options(options, out);
  // A folder in one command.
  options.push_back(rules_option(out.rules));
  options.push_back(exclude_option(out.excludes));
  options.push_back(ignore_option(out.ignores));
  return options;
}

}  // namespace

std::string parse_serve_options(int argc, const char* const* argv, serve_options& out) {
  return read_options(argc, argv, serve_option_rows(out), out.arguments, &out.after_dashes);
}

std::string serve_usage() {
  // The rows cannot be built without an object to refer to; no value of this one goes into the
  // text.
  serve_options unused;
  return usage_text(
      "pagestow-serve", serve_option_rows(unused),
      "Runs pagestow on the arguments and serves the resources it stows, as the firmware will,\n"
      "on http://127.0.0.1:8080/ (--port 0 picks a free port). A change of a resource or of an\n"
      "include file runs pagestow again; the overview is at /_pagestow/.\n",
      "A folder DIR embeds every file below it, hidden files and editors' backups left out,\n"
      "pages with page_servlet and the rest with file_servlet (text assets compressed\n"
      "where that makes them smaller), source maps left out.\n");
}

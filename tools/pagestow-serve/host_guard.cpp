/*
 * Decides from the text of a request's headers whether it may be answered, and builds the page for
 * a refused name. The functions keep no state, and names and origins are compared whole, without
 * regard to case.
 */
#include "pagestow-serve/host_guard.h"

#include "pagestow-serve/pages.h"
#include "pagestow/chars.h"

namespace {

// A Host header writes an IPv6 address in brackets to keep its colons apart from the port's, so
// "::1" becomes "[::1]". An empty host has no colon, so front() is not reached for it.
std::string in_brackets_if_ipv6(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

}  // namespace

bool host_allowed(std::string_view host, const host_rules& rules) {
  if (rules.any) return true;
  std::vector<std::string> names{"localhost", "127.0.0.1", "[::1]", in_brackets_if_ipv6(rules.bound)};
  for (const std::string& name : rules.allowed) names.push_back(in_brackets_if_ipv6(name));
  const std::string port = std::to_string(rules.port);
  for (const std::string& name : names) {
    if (equal_ignoring_case(host, name + ":" + port)) return true;
    // Without a port the Host names port 80.
    if (rules.port == 80 && equal_ignoring_case(host, name)) return true;
  }
  return false;
}

bool cross_site_change(std::string_view method, std::string_view origin, bool has_origin,
                       std::string_view fetch_site, std::string_view own_origin) {
  // Compared with case: "get" in small letters counts as a change.
  if (method == "GET" || method == "HEAD" || method == "OPTIONS") return false;
  if (equal_ignoring_case(fetch_site, "cross-site")) return true;
  // Without an Origin, only the cross-site mark above can refuse a request.
  return has_origin && !equal_ignoring_case(origin, own_origin);
}

std::string host_refused_page(std::string_view host) {
  // The port is cut off because host_allowed() adds it to allowed names itself: "dev.example:8080"
  // suggests "dev.example".
  const std::string name = html_escape(std::string(host.substr(0, host.rfind(':') == std::string_view::npos
                                                                      ? host.size()
                                                                      : host.rfind(':'))));
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>pagestow-serve: host not allowed</title></head>\n"
         "<body><h1>This preview does not answer to the name <code>" +
         html_escape(std::string(host)) +
         "</code></h1>\n<p>pagestow-serve answers requests addressed to localhost, 127.0.0.1, [::1] and the address "
         "it listens on, so that a page of another site cannot read it through a name pointed at this machine. "
         "To reach it by this name, start it with <code>--allow-host " +
         name + "</code> (repeatable), or <code>--allow-host any</code> to answer every name.</p>\n</body></html>\n";
}

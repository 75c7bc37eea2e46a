/*
 * Maps between resource URLs, request paths and links by plain text work on the path, without
 * touching the file system. Only link_path encodes; the other functions pass bytes through as they
 * are.
 */
#include "helperlib/request_path.h"

#include <algorithm>

#include "helperlib/resource_kinds.h"

std::string request_path_of(std::string_view url) {
  if (!url.empty() && url[0] == '/') return std::string(url);
  return "/" + std::string(url);
}

std::string resource_path_for(std::string_view request) {
  if (!request.empty() && request.back() == '/') return std::string(request) + "index.html";
  return std::string(request);
}

std::string home_path(const std::vector<std::string>& request_paths) {
  const std::string* home = nullptr;
  for (const std::string& path : request_paths) {
    const std::size_t slash = path.rfind('/');
    // Compares the whole last segment, so "/ui/myindex.html" does not count as an index page.
    if (path.compare(slash + 1, std::string::npos, "index.html") != 0) continue;
    // Fewer slashes means shallower; the strict comparison keeps the first of equally deep pages.
    if (!home || std::count(path.begin(), path.end(), '/') < std::count(home->begin(), home->end(), '/')) home = &path;
  }
  if (home) return home->substr(0, home->rfind('/') + 1);
  for (const std::string& path : request_paths) {
    const resource_kind* kind = kind_of(path);
    if (kind && kind->role == kind_role::page) return path;
  }
  return "/";
}

std::string link_path(std::string_view path) {
  static constexpr std::string_view kept = "/-._~!$&'()*+,;=:@";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    // A plain char may be negative, which would make the shift below index outside hex; as
    // unsigned, 0xC3 gives "%C3".
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       kept.find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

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
    if (path.compare(slash + 1, std::string::npos, "index.html") != 0) continue;
    if (!home || std::count(path.begin(), path.end(), '/') < std::count(home->begin(), home->end(), '/')) home = &path;
  }
  if (home) return home->substr(0, home->rfind('/') + 1);
  for (const std::string& path : request_paths) {
    const resource_kind* kind = kind_of(path);
    if (kind && kind->role == kind_role::page) return path;
  }
  return "/";
}

#include "helperlib/request_path.h"

std::string request_path_of(std::string_view url) {
  if (!url.empty() && url[0] == '/') return std::string(url);
  return "/" + std::string(url);
}

std::string resource_path_for(std::string_view request) {
  if (!request.empty() && request.back() == '/') return std::string(request) + "index.html";
  return std::string(request);
}

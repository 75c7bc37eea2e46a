#include "pagestow/paths.h"

#include "pagestow/system.h"

std::string directory_of(const std::string& path) {
  std::size_t cut = path.find_last_of(path_separators);
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

std::string base_name(const std::string& path) {
  std::size_t cut = path.find_last_of(path_separators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string name_beside(const std::string& target) {
  return directory_of(target) + "/." + base_name(target) + ".pagestow-";
}

std::string command_word(std::string_view path) {
  if (!path.empty() && path[0] == '-') return interpreter_word("./" + std::string(path));
  return interpreter_word(path);
}

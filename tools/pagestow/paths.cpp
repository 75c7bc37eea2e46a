#include "pagestow/paths.h"

#include "pagestow/os_files_and_commands.h"

bool same_place(const std::string& a, const std::string& b) {
  file_id x, y;
  bool a_exists = file_identity(a, x), b_exists = file_identity(b, y);
  // If just one of them exists they differ. Names are compared only when neither does, so
  // out/new.cpp and ./out/new.cpp match once directory out exists.
  if (a_exists || b_exists) return a_exists && b_exists && x == y;
  return same_name(base_name(a), base_name(b)) && file_identity(directory_of(a), x) &&
         file_identity(directory_of(b), y) && x == y;
}

std::FILE* create_file_beside(const std::string& target, std::string& temp_path) {
  return create_file_in(directory_of(target), temp_path);
}

std::string command_word(std::string_view path) {
  if (!path.empty() && path[0] == '-') return interpreter_word("./" + std::string(path));
  return interpreter_word(path);
}

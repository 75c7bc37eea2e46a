/*
 * Takes an explicit choice as it is, and otherwise asks for the program in the running program's
 * own folder.
 */
#include "helperlib/pagestow_program.h"

#include <filesystem>

#include "helperlib/os_processes.h"

std::string pagestow_program(const std::string& chosen, const char* argv0) {
  if (!chosen.empty()) return chosen;
  std::string self = executable_path();
  if (self.empty()) self = argv0;
  return executable_in(std::filesystem::path(self).parent_path().string(), "pagestow");
}

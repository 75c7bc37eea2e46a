/*
 * Serialises making, checking and removing the directory with one mutex, so a removal waits for a
 * check in progress. Removal is final: it sets a flag that makes later checks fail and later
 * removals return.
 */
#include "helperlib/private_dir.h"

bool private_dir::make(const std::string& parent) {
  std::lock_guard<std::mutex> lock(mutex);
  return hold_new_dir(parent, dir);
}

std::string private_dir::ready(const std::string& subdir) {
  std::lock_guard<std::mutex> lock(mutex);
  if (removed) return "the program is stopping";
  if (!held_dir_in_place(dir)) return "the temporary directory " + dir.path + " was replaced; nothing is written there";
  if (!make_subdir(dir, subdir)) return "cannot create a temporary directory in " + dir.path;
  return std::string();
}

void private_dir::remove() {
  std::lock_guard<std::mutex> lock(mutex);
  if (removed) return;
  removed = true;
  remove_held_dir(dir);
}

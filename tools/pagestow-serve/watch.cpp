#include "pagestow-serve/watch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "pagestow-serve/os_watch_and_listen.h"

namespace {

// Files modified this close to now may be modified again without a visible
// change of their time.
constexpr std::int64_t recent_window = 3000000000;  // 3 s in nanoseconds

std::uint64_t digest_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
  }
  return h;
}

// One look at the path: a stat call, and the bytes only when they are needed.
file_state state_of(const std::string& path, std::int64_t now, bool with_digest) {
  file_state s;
  s.path = path;
  path_status status;
  if (!look_at_path(path, status)) return s;
  s.exists = true;
  s.size = status.size;
  s.modified = status.modified;
  s.changed = status.changed;
  s.device = status.device;
  s.file = status.file;
  // An edit that puts the old time back (cp -p, rsync -t, tar x) is recent by its change time.
  s.recent = std::max(s.modified, s.changed) + recent_window > now;
  if ((s.recent || with_digest) && status.regular) s.digest = digest_of(path);
  return s;
}

}  // namespace

std::string folder_of(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::vector<file_state> take_states(const std::vector<std::string>& paths) {
  const std::int64_t now = time_now();
  std::vector<file_state> states;
  states.reserve(paths.size());
  for (const std::string& p : paths) states.push_back(state_of(p, now, false));
  return states;
}

namespace {

// Whether the file differs from its recorded state; and whether it came or went.
bool differs(file_state& old, std::int64_t now, bool& came_or_went) {
  file_state current = state_of(old.path, now, old.recent);
  came_or_went = current.exists != old.exists;
  if (came_or_went || current.size != old.size || current.modified != old.modified ||
      current.changed != old.changed || current.device != old.device || current.file != old.file)
    return true;
  if (old.recent && current.digest != old.digest) return true;
  // A later edit gets a later time now.
  if (old.recent && !current.recent) old.recent = false;
  return false;
}

}  // namespace

file_changes find_changes(std::vector<file_state>& states) {
  const std::int64_t now = time_now();
  file_changes changes;
  for (file_state& old : states) {
    bool came_or_went = false;
    if (!differs(old, now, came_or_went)) continue;
    if (came_or_went) {
      changes.appeared_or_gone = true;
    } else {
      changes.changed.push_back(old.path);
    }
  }
  return changes;
}

bool any_changed(std::vector<file_state>& states) {
  const std::int64_t now = time_now();
  for (file_state& old : states) {
    bool came_or_went = false;
    if (differs(old, now, came_or_went)) return true;
  }
  return false;
}

#include "pagestow-serve/watch.h"

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Files modified this close to now may be modified again without a visible
// change of their time.
constexpr auto recent_window = std::chrono::seconds(3);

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

file_state state_of(const std::string& path, fs::file_time_type now, bool with_digest) {
  file_state s;
  s.path = path;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return s;
  s.exists = true;
  if (fs::is_regular_file(status)) {
    s.size = fs::file_size(path, ec);
  }
  s.modified = fs::last_write_time(path, ec);
  s.recent = s.modified + recent_window > now;
  if ((s.recent || with_digest) && fs::is_regular_file(status)) s.digest = digest_of(path);
  return s;
}

}  // namespace

std::vector<file_state> take_states(const std::vector<std::string>& paths) {
  const fs::file_time_type now = fs::file_time_type::clock::now();
  std::vector<file_state> states;
  states.reserve(paths.size());
  for (const std::string& p : paths) states.push_back(state_of(p, now, false));
  return states;
}

bool any_changed(std::vector<file_state>& states) {
  const fs::file_time_type now = fs::file_time_type::clock::now();
  for (file_state& old : states) {
    file_state current = state_of(old.path, now, old.recent);
    if (current.exists != old.exists || current.size != old.size || current.modified != old.modified)
      return true;
    if (old.recent && current.digest != old.digest) return true;
    // A later edit gets a later time now.
    if (old.recent && !current.recent) old.recent = false;
  }
  return false;
}

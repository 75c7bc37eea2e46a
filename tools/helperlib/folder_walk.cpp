#include "helperlib/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether path lies in (or is) root; both are canonical.
bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty last element of a root with a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

struct walk {
  fs::path root;  // canonical
  std::string root_name;  // as given
  std::vector<fs::path> open;  // the folders being read, canonical: a link back to one is a loop
  folder_files out;

  void read_folder(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
      out.error = "cannot read the folder " + dir.generic_u8string() + ": " + ec.message();
      return;
    }
    std::vector<fs::directory_entry> entries;
    for (; it != end && !ec; it.increment(ec)) entries.push_back(*it);
    if (ec) {
      out.error = "cannot read the folder " + dir.generic_u8string() + ": " + ec.message();
      return;
    }
    // The same order on every machine, whatever order the system lists them in.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& e : entries) {
      const std::string name = e.path().filename().u8string();
      if (left_out_name(name)) continue;
      const std::string relative = prefix + name;
      fs::path target = e.path();
      if (e.is_symlink(ec)) {
        target = fs::canonical(e.path(), ec);
        if (ec || !inside(target, root)) {
          out.links_left_out.push_back(relative);
          continue;
        }
      }
      if (fs::is_directory(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (ec || std::find(open.begin(), open.end(), real) != open.end()) {
          out.links_left_out.push_back(relative);
          continue;
        }
        open.push_back(real);
        read_folder(target, relative + "/");
        open.pop_back();
        if (!out.error.empty()) return;
      } else if (fs::is_regular_file(target, ec)) {
        out.names.push_back(relative);
        if (out.names.size() > max_walked_files) {
          out.error = "the folder " + root_name + " holds more than " + std::to_string(max_walked_files) +
                      " files (a file counts once for every path that reaches it)";
          return;
        }
      }
    }
  }
};

}  // namespace

bool left_out_name(std::string_view name) {
  if (name.empty() || name[0] == '.' || name.back() == '~') return true;
  if (name.size() >= 2 && name.front() == '#' && name.back() == '#') return true;
  for (std::string_view end : {".bak", ".swp", ".swo", ".swx"})
    if (ends_with(name, end)) return true;
  return false;
}

folder_files walk_folder(const std::string& dir) {
  walk w;
  std::error_code ec;
  w.root = fs::canonical(dir, ec);
  if (ec) {
    w.out.error = "cannot read the folder " + dir + ": " + ec.message();
    return w.out;
  }
  w.open.push_back(w.root);
  w.root_name = dir;
  w.read_folder(dir, "");
  std::sort(w.out.names.begin(), w.out.names.end());
  std::sort(w.out.links_left_out.begin(), w.out.links_left_out.end());
  return w.out;
}

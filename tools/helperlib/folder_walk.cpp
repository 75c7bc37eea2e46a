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

// A folder the walk is in: its entries, sorted, and how far they are taken.
struct open_folder {
  fs::path real;       // canonical: a link back to it is a loop
  std::string prefix;  // "" for the folder itself, else "sub/"
  std::vector<fs::directory_entry> entries;
  std::size_t next = 0;
};

// The walk keeps its own stack of the folders it is in, so that no folder,
// however deep, drives the program's own.
struct walk {
  fs::path root;          // canonical
  std::string root_name;  // as given
  std::vector<open_folder> open;
  std::size_t entered = 0;
  folder_files out;

  void run(const fs::path& dir) {
    enter(dir, root, "");
    while (!open.empty() && out.error.empty()) {
      open_folder& f = open.back();
      if (f.next == f.entries.size()) {
        // Folders without files count too, as a preview looks at each folder
        // again while it serves; the folder comes after what it holds.
        out.folders.push_back(f.prefix.empty() ? f.prefix : f.prefix.substr(0, f.prefix.size() - 1));
        open.pop_back();
        continue;
      }
      const fs::directory_entry e = f.entries[f.next++];
      take(e, std::string(f.prefix));
    }
  }

  // Counts the folder as it is reached, and reads its entries.
  void enter(const fs::path& dir, const fs::path& real, const std::string& prefix) {
    if (++entered > max_walked_files) {
      out.error = "the folder " + root_name + " holds more than " + std::to_string(max_walked_files) +
                  " folders (a folder counts once for every path that reaches it)";
      return;
    }
    if (open.size() > max_walked_depth) {
      out.error = "the walk stops at " + root_name + "/" + prefix.substr(0, prefix.size() - 1) + ", " +
                  std::to_string(open.size()) + " folders below " + root_name + ": folders nest at most " +
                  std::to_string(max_walked_depth) + " deep (a chain of symbolic links can lead ever deeper)";
      return;
    }
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    std::vector<fs::directory_entry> entries;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) {
      const std::string below = prefix.empty() ? "" : "/" + prefix.substr(0, prefix.size() - 1);
      out.error = "cannot read the folder " + root_name + below + ": " + ec.message();
      return;
    }
    // The same order on every machine, whatever order the system lists them in.
    std::sort(entries.begin(), entries.end());
    open.push_back({real, prefix, std::move(entries), 0});
  }

  void leave_out(const fs::directory_entry& e, const std::string& relative, const std::string& why) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).u8string();
    out.links_left_out.push_back({relative, target, why});
  }

  void take(const fs::directory_entry& e, const std::string& prefix) {
    const std::string name = e.path().filename().u8string();
    if (left_out_name(name)) return;
    const std::string relative = prefix + name;
    std::error_code ec;
    fs::path target = e.path();
    if (e.is_symlink(ec)) {
      target = fs::canonical(e.path(), ec);
      if (ec == std::errc::too_many_symbolic_link_levels) return leave_out(e, relative, "leads through a loop of links");
      if (ec == std::errc::no_such_file_or_directory)
        return leave_out(e, relative, "leads to nothing (no such file or folder)");
      if (ec) return leave_out(e, relative, "cannot be followed: " + ec.message());
      if (!inside(target, root)) return leave_out(e, relative, "leads outside the folder");
    }
    if (fs::is_directory(target, ec)) {
      fs::path real = fs::canonical(target, ec);
      if (ec) return leave_out(e, relative, "leads to a folder that cannot be read: " + ec.message());
      for (const open_folder& f : open)
        if (f.real == real) return leave_out(e, relative, "leads back to a folder that holds it (a loop)");
      enter(target, real, relative + "/");
    } else if (fs::is_regular_file(target, ec)) {
      out.names.push_back(relative);
      if (out.names.size() > max_walked_files)
        out.error = "the folder " + root_name + " holds more than " + std::to_string(max_walked_files) +
                    " files (a file counts once for every path that reaches it)";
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
  w.root_name = dir;
  w.run(dir);
  std::sort(w.out.names.begin(), w.out.names.end());
  std::sort(w.out.links_left_out.begin(), w.out.links_left_out.end(),
            [](const left_out_link& a, const left_out_link& b) { return a.path < b.path; });
  return w.out;
}

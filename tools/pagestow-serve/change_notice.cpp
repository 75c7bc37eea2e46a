#include "pagestow-serve/change_notice.h"

#include <filesystem>
#include <system_error>


namespace fs = std::filesystem;

namespace {

// Whether a link stands anywhere on the path: a notice on the folder it
// leads to says nothing of the link being pointed elsewhere.
bool through_link(const std::string& path) {
  std::error_code e;
  fs::path whole = fs::absolute(path, e).lexically_normal();
  if (e) return true;
  fs::path prefix;
  for (const fs::path& part : whole) {
    prefix /= part;
    if (part.empty() || part == prefix.root_path()) continue;
    const fs::file_status s = fs::symlink_status(prefix, e);
    if (e && s.type() != fs::file_type::not_found) return true;
    if (s.type() == fs::file_type::symlink) return true;
    if (s.type() == fs::file_type::not_found) return false;
  }
  return false;
}

// A file is covered by its folder's watch unless it is a link (its target
// may change elsewhere) or has a second name (written through another folder).
bool covered_by_folder(const std::string& path) {
  std::error_code e;
  const fs::file_status s = fs::symlink_status(path, e);
  if (s.type() == fs::file_type::not_found) return true;  // its coming is a change in the folder
  if (e || s.type() == fs::file_type::symlink) return false;
  if (s.type() == fs::file_type::regular && fs::hard_link_count(path, e) != 1) return false;
  return !e;
}

}  // namespace

bool change_notice::quiet(const std::vector<file_state>& files, std::uint64_t version,
                          const std::vector<std::string>& folders, const std::vector<std::string>& besides) {
  const bool noticed = watch_ && watch_->wait(0);
  if (!watch_ || watch_->lost_some()) {
    // A folder went (and may be back): every watch begins again.
    watch_ = std::make_unique<folder_watch>();
    folders_.clear();
    files_.clear();
    all_covered_ = false;
  } else if (noticed) {
    // After a change a file may be a link or have a second name: it is
    // covered again by the next call, after the look this one asks for
    // (which an edit waits for).
    files_.clear();
    all_covered_ = false;
    return false;
  }
  bool covered = true, added = false;
  auto cover_folder = [&](const std::string& folder) {
    if (folders_.count(folder)) return;
    if (through_link(folder) || !watch_->watch_at_once(folder)) {
      covered = false;
      return;
    }
    folders_.insert(folder);
    added = true;
  };
  for (const std::string& folder : folders) cover_folder(folder);
  // A file covered before had its folder covered then.
  auto cover_file = [&](const std::string& path) {
    if (files_.count(path)) return;
    const std::string folder = folder_of(path);
    cover_folder(folder);
    if (!folders_.count(folder) || !covered_by_folder(path)) {
      covered = false;
      return;
    }
    // Its folder's watch has told of every change since it began.
    files_.insert(path);
  };
  // The same list as last time, all covered then: nothing to look up.
  if (!all_covered_ || version != covered_version_) {
    for (const file_state& f : files) cover_file(f.path);
    all_covered_ = covered;
    covered_version_ = version;
  }
  for (const std::string& path : besides) cover_file(path);
  // What changed before a folder's watch began is seen by the look this asks for.
  return covered && !added;
}

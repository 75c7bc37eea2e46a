// The state of the files a run read, to tell when one has changed since.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct file_state {
  std::string path;
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::int64_t changed = 0;   // the record's change time, which no edit can set back
  std::uint64_t device = 0, file = 0;  // which file: another after a rename over the path
  // A file modified or changed within the last seconds may change again
  // within the same tick of the file system's clock, keeping every stamp:
  // its bytes are compared too.
  bool recent = false;
  std::uint64_t digest = 0;
};

// The folder a watched path lies in ("." for a bare name): where a notice of its change comes.
std::string folder_of(const std::string& path);

// The state of each path now. Take it before the run that reads the files, so
// that an edit during the run counts as a change.
std::vector<file_state> take_states(const std::vector<std::string>& paths);

// What changed among the watched files since their states were taken.
struct file_changes {
  std::vector<std::string> changed;  // the paths of files there before and after, changed
  bool appeared_or_gone = false;     // a file came or went: what a run reads may differ more
  bool any() const { return appeared_or_gone || !changed.empty(); }
};

// Every file that differs from its recorded state, as any_changed tells it.
file_changes find_changes(std::vector<file_state>& states);

// Whether any file differs from its recorded state (exists, size, times,
// which file it is, and for a recent one its bytes). A recent file that stayed the same until it is
// no longer recent is compared by size and time alone from then on.
bool any_changed(std::vector<file_state>& states);

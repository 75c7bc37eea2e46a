#include "pagestow-serve/watch_loop.h"

#include <cstdio>
#include <set>

#include "pagestow-serve/os_watch_and_listen.h"

namespace {

constexpr std::chrono::milliseconds poll_interval(100);
// Changes this close after each other are one change: an editor's save writes
// a file more than once, a checkout writes many.
constexpr int burst_gap_ms = 3;
constexpr std::chrono::milliseconds burst_limit(30);
// A look now and then all the same: a folder made after the watch began, or a
// change the system did not tell of, is seen within this time.
constexpr int backstop_ms = 1000;

}  // namespace

std::vector<std::string> folders_of(const std::vector<file_state>& files) {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const file_state& f : files) {
    std::string folder = folder_of(f.path);
    if (seen.insert(folder).second) folders.push_back(folder);
  }
  return folders;
}

void watch_until_stopped(const watch_calls& calls) {
  folder_watch watch;
  std::set<std::string> watching;
  std::set<std::string> walked;  // of calls.folders: one that goes is watched again when it comes back
  bool polling = false;
  while (!calls.stopping()) {
    if (!polling) {
      std::vector<std::string> added;
      for (const std::string& folder : folders_of(calls.watched()))
        if (watching.insert(folder).second) added.push_back(folder);
      if (calls.folders) {
        std::set<std::string> now;
        for (const std::string& folder : calls.folders()) {
          now.insert(folder);
          if (watching.insert(folder).second) added.push_back(folder);
        }
        for (const std::string& folder : walked)
          if (!now.count(folder)) watching.erase(folder);
        walked = std::move(now);
      }
      std::string why = added.empty() ? std::string() : watch.add(added);
      if (!why.empty()) {
        std::printf("pagestow-serve: looking at the files every %d ms: %s\n", static_cast<int>(poll_interval.count()),
                    why.c_str());
        std::fflush(stdout);
        polling = true;
      }
      // What changed before the watch began is seen now.
      if (!added.empty()) calls.look();
    }
    if (polling) {
      calls.look();
      calls.pause(poll_interval);
      continue;
    }
    if (!watch.wait(backstop_ms)) {
      calls.look();
      continue;
    }
    const auto first = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - first < burst_limit && watch.wait(burst_gap_ms)) {
    }
    calls.look();
  }
}

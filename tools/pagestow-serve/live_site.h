// The site a running preview serves: built again when one of its files
// changed, with the last run that succeeded and the paths not found since the
// last run.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pagestow-serve/change_notice.h"
#include "pagestow-serve/live_folder.h"
#include "pagestow-serve/not_found.h"
#include "pagestow-serve/site.h"

class live_site {
 public:
  explicit live_site(const site_settings& setup);

  // How a look at the files goes: first asking the system's notice, which
  // makes a look cheap where it covers every file (a request's), or at every
  // file whatever the notice says (the watch's backstop).
  enum class look_kind { notice_first, every_file };

  // The current site, after a new run when a watched file changed. Requests
  // that arrive together share one look at the files: any look that begins
  // after a request arrived answers it, so none misses an edit made before it.
  std::shared_ptr<const site> fresh(look_kind kind);

  std::shared_ptr<const site> current();
  std::uint64_t current_generation() { return current()->generation; }

  // The latest site whose run succeeded, or none before the first.
  std::shared_ptr<const site> last_good();

  not_found_paths& not_found() { return not_found_; }

  // For a whole folder: its folders to watch, as the last look found them
  // (empty otherwise).
  std::vector<std::string> walked_folders();

  // Waits until the generation differs from known, the site stops, or the time
  // passes; returns the generation then.
  std::uint64_t wait_for_change(std::uint64_t known, std::chrono::milliseconds timeout);

  // Sleeps for the time or until the site stops.
  void pause(std::chrono::milliseconds time);

  void stop();
  bool stopping();

  // Prints what a run gave: its resources, or why it failed.
  static void report(const site& s);

  // After a quiet second, a site that came from runs on some resources is
  // compared with a whole run, which it gives way to where they differ.
  void check_when_idle();

 private:
  // Takes the new site; the mutex is held.
  void replace(const std::shared_ptr<const site>& s);

  // The call changes when a whole folder's files do: it is written by the one
  // looking, with the mutex held, and read under the mutex by others.
  site_settings settings_;
  site_settings aside_;  // the check's run, beside the others
  std::unique_ptr<live_folder> folder_;  // a whole folder's, touched by the one looking
  std::vector<std::string> walked_folders_;
  std::uint64_t checked_ = 0;  // the generation last compared with a whole run
  std::chrono::steady_clock::time_point replaced_at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const site> current_;
  std::shared_ptr<const site> last_good_;
  not_found_paths not_found_;
  // The files that watched_ holds from now on.
  void watch(std::vector<file_state> files);

  std::vector<file_state> watched_;  // the current site's, with what later looks learnt
  std::uint64_t watched_version_ = 0;  // one more each time watched_ is another list
  change_notice notice_;             // touched by the one looking, as watched_
  bool stopping_ = false;
  // The looks at the files begun and finished (one at a time), and whether one runs.
  std::uint64_t looks_begun_ = 0;
  std::uint64_t looks_done_ = 0;
  bool looking_ = false;
  std::condition_variable looked_;
};

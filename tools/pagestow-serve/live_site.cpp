#include "pagestow-serve/live_site.h"

#include <cstdio>
#include <filesystem>

#include "pagestow-serve/incremental.h"

namespace {

// The site while a whole folder's walk fails: its message in place of a run.
std::shared_ptr<site> walk_failed(const site& earlier, const std::string& error, std::uint64_t generation) {
  auto s = std::make_shared<site>();
  s->stop_reason = error;
  s->framed = earlier.framed;
  s->generation = generation;
  s->page_generation = generation;
  s->watched = earlier.watched;
  return s;
}

// Builds the site; an exception no step foresaw makes a failed run of it, whose
// message the failure page shows, and the server goes on.
template <class Build>
std::shared_ptr<site> guarded(const site& earlier, std::uint64_t generation, Build build) {
  try {
    return build();
  } catch (const std::exception& e) {
    return walk_failed(earlier, std::string("pagestow-serve: unexpected error: ") + e.what(), generation);
  } catch (...) {
    return walk_failed(earlier, "pagestow-serve: unexpected error", generation);
  }
}

}  // namespace

live_site::live_site(const site_settings& setup) : settings_(setup), aside_(aside_settings(setup)) {
  if (setup.folder) {
    folder_ = std::make_unique<live_folder>(*setup.folder);
    walked_folders_ = folder_->folders();
  }
  current_ = guarded(site(), 1, [this] { return build_site(settings_, 1); });
  if (current_->ok) last_good_ = current_;
  watch(current_->watched);
}

std::vector<std::string> live_site::walked_folders() {
  std::lock_guard<std::mutex> lock(mutex_);
  return walked_folders_;
}

std::shared_ptr<const site> live_site::fresh(look_kind kind) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t needed = looks_begun_ + 1;
  for (;;) {
    if (looks_done_ >= needed || stopping_) return current_;
    if (!looking_) break;
    looked_.wait(lock);
  }
  // Only the one looking touches watched_; the others wait for it unlocked.
  looking_ = true;
  ++looks_begun_;
  lock.unlock();
  std::shared_ptr<const site> rebuilt;
  file_changes changes;
  // Most requests find nothing changed: the system's notice says so without a
  // look at each file.
  std::vector<std::string> rules;
  if (folder_ && !folder_->rules_file().empty()) rules.push_back(folder_->rules_file());
  const bool quiet = kind == look_kind::notice_first && notice_.quiet(watched_, watched_version_, walked_folders(), rules);
  if (!quiet && folder_) {
    folder_look f = folder_->look();
    if (f.changed && !f.error.empty()) {
      rebuilt = walk_failed(*current(), f.error, current_generation() + 1);
    } else if (f.changed) {
      // A file came, went or takes another rule, or the rules file's ignore
      // or device lines changed: a whole run with the new settings.
      std::lock_guard<std::mutex> settings_lock(mutex_);
      settings_.call = std::move(f.call);
      settings_.ignores = std::move(f.ignores);
      settings_.device_urls = std::move(f.device_urls);
      aside_ = aside_settings(settings_);
      changes.appeared_or_gone = true;
    }
    std::lock_guard<std::mutex> folders_lock(mutex_);
    walked_folders_ = folder_->folders();
  }
  // While the folder cannot be walked, nothing runs until that is fixed.
  if (!quiet && !rebuilt && (!folder_ || folder_->error().empty())) {
    file_changes found = find_changes(watched_);
    changes.changed = std::move(found.changed);
    changes.appeared_or_gone = changes.appeared_or_gone || found.appeared_or_gone;
    if (changes.any()) {
      std::shared_ptr<const site> earlier = current();
      const std::uint64_t generation = current_generation() + 1;
      rebuilt = guarded(*earlier, generation,
                        [&] { return update_site(settings_, *earlier, changes, generation); });
    }
  }
  if (rebuilt) {
    watch(rebuilt->watched);
    report(*rebuilt);
  }
  lock.lock();
  if (rebuilt) replace(rebuilt);
  looking_ = false;
  ++looks_done_;
  looked_.notify_all();
  return current_;
}

void live_site::check_when_idle() {
  // The warnings of the site just served are found here rather than before the
  // answer to the edit.
  current()->hazards.list();
  std::shared_ptr<const site> served;
  site_settings aside;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_->whole || checked_ == current_->generation ||
        std::chrono::steady_clock::now() - replaced_at_ < std::chrono::seconds(1))
      return;
    served = current_;
    aside = aside_;
  }
  std::shared_ptr<site> whole = guarded(*served, 0, [&] { return build_site(aside, 0); });
  std::remove(aside.call.output_path.c_str());
  // Empty after the run; left alone if anything is still in it.
  std::error_code ignored;
  std::filesystem::remove(aside.call.temp_dir, ignored);
  std::unique_lock<std::mutex> lock(mutex_);
  looked_.wait(lock, [&] { return !looking_ || stopping_; });
  checked_ = served->generation;
  // An edit since makes the comparison moot: the next look runs again.
  std::vector<file_state> states = served->watched;
  if (stopping_ || current_ != served || any_changed(states)) return;
  std::optional<std::string> differs = first_difference(*served, *whole);
  if (!differs) return;
  std::printf("incremental run differs from a whole run at %s; serving the whole run\n", differs->c_str());
  std::fflush(stdout);
  whole->generation = served->generation + 1;
  whole->page_generation = whole->generation;
  watch(whole->watched);
  replace(whole);
}

void live_site::watch(std::vector<file_state> files) {
  watched_ = std::move(files);
  ++watched_version_;
}

void live_site::replace(const std::shared_ptr<const site>& s) {
  current_ = s;
  if (s->ok) last_good_ = s;
  not_found_.clear();
  replaced_at_ = std::chrono::steady_clock::now();
  changed_.notify_all();
}

std::shared_ptr<const site> live_site::current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

std::shared_ptr<const site> live_site::last_good() {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_good_;
}

std::uint64_t live_site::wait_for_change(std::uint64_t known, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return stopping_ || current_->generation != known; });
  return current_->generation;
}

void live_site::pause(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, time, [&] { return stopping_; });
}

void live_site::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  looked_.notify_all();
}

bool live_site::stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void live_site::report(const site& s) {
  if (s.ok) {
    std::printf("%s\n", ran_again_line(s).c_str());
  } else if (!s.reader_error.empty()) {
    std::printf("the generated source cannot be read: %s\n", s.reader_error.c_str());
  } else {
    std::printf("pagestow failed (%s):\n%s\n", run_status_text(s).c_str(), s.output.c_str());
    if (!s.failure_reason.empty()) std::printf("the reason: %s\n", s.failure_reason.c_str());
  }
  std::fflush(stdout);
}

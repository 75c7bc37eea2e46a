#include "pagestow-serve/live_site.h"

#include <cstdio>

#include "helperlib/wording.h"

live_site::live_site(const site_settings& setup) : settings_(setup) {
  current_ = build_site(settings_, 1);
  if (current_->ok) last_good_ = current_;
  watched_ = current_->watched;
}

std::shared_ptr<const site> live_site::fresh() {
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
  if (any_changed(watched_)) {
    rebuilt = build_site(settings_, current_generation() + 1);
    watched_ = rebuilt->watched;
    report(*rebuilt);
  }
  lock.lock();
  if (rebuilt) {
    current_ = rebuilt;
    if (rebuilt->ok) last_good_ = rebuilt;
    not_found_.clear();
    changed_.notify_all();
  }
  looking_ = false;
  ++looks_done_;
  looked_.notify_all();
  return current_;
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
    std::printf("pagestow ran again: %s\n", plural(s.resources.size(), "resource").c_str());
  } else if (!s.reader_error.empty()) {
    std::printf("the generated source cannot be read: %s\n", s.reader_error.c_str());
  } else {
    std::printf("pagestow failed (%s):\n%s\n", run_status_text(s).c_str(), s.output.c_str());
    if (!s.failure_reason.empty()) std::printf("the reason: %s\n", s.failure_reason.c_str());
  }
  std::fflush(stdout);
}

#include "run_state.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "system.h"

unsigned char content_buffer[content_capacity];
std::size_t content_length = 0;
std::string current_path;
bool metadata_removed = false;
bool content_compressed = false;
void (*fatal_hook)() = nullptr;
void (*before_failure)() = nullptr;

namespace {

// Fixed slots that a signal handler can walk: the path stays put while its
// slot is active.
struct cleanup_slot {
  char* path = nullptr;
  bool directory = false;
  bool on_failure = false;
  volatile std::sig_atomic_t active = 0;
};

constexpr int cleanup_slots = 4 * max_commands + 16;
cleanup_slot cleanup[cleanup_slots];
std::FILE* cleanup_stream = nullptr;
std::string* held_log = nullptr;

void remove_registered(bool interrupted) {
  for (bool directories : {false, true}) {
    for (int i = cleanup_slots - 1; i >= 0; i--) {
      cleanup_slot& s = cleanup[i];
      if (!s.active || s.directory != directories || !(interrupted || s.on_failure)) continue;
      if (directories)
        remove_dir(s.path);
      else
        remove_file_now(s.path);
    }
  }
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!held_log) {
    std::vfprintf(stdout, format, args);
  } else {
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
      std::size_t at = held_log->size();
      held_log->resize(at + static_cast<std::size_t>(n) + 1);
      std::vsnprintf(&(*held_log)[at], static_cast<std::size_t>(n) + 1, format, again);
      held_log->resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
  }
  va_end(args);
}

void hold_messages(std::string* log) { held_log = log; }

int add_cleanup(const std::string& path, bool directory, bool on_failure) {
  for (int i = 0; i < cleanup_slots; i++) {
    cleanup_slot& s = cleanup[i];
    if (s.active) continue;
    std::free(s.path);
    s.path = static_cast<char*>(std::malloc(path.size() + 1));
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.directory = directory;
    s.on_failure = on_failure;
    s.active = 1;
    return i;
  }
  return -1;  // more than the run ever holds at once
}

void drop_cleanup(int slot) {
  if (slot >= 0) cleanup[slot].active = 0;
}

void set_cleanup_stream(std::FILE* stream) { cleanup_stream = stream; }

void fatal_exit() {
  if (fatal_hook) fatal_hook();
  if (before_failure) before_failure();
  if (cleanup_stream) std::fclose(cleanup_stream);
  cleanup_stream = nullptr;
  remove_registered(false);
  std::fflush(stdout);
  std::_Exit(1);
}

void interrupted_exit(int signal) {
  remove_registered(true);
  end_by_signal(signal);
}

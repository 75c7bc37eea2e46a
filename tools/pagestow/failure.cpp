/*
 * Ends the run after a fatal error or a signal, first removing the files and directories
 * registered for cleanup. Registering hands out a slot index, and dropping that index releases the
 * slot; both exits walk the same table. A fatal exit removes only the slots marked for failure, an
 * interrupt removes every active one.
 */
#include "pagestow/failure.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pagestow/system.h"

void (*fatal_hook)() = nullptr;

namespace {

// Fixed slots that a signal handler can walk: the path stays put while its
// slot is active.
struct cleanup_slot {
  char* path = nullptr;
  bool directory = false;
  bool on_failure = false;
  volatile std::sig_atomic_t active = 0;
};

constexpr int cleanup_slots = 16;
cleanup_slot cleanup[cleanup_slots];
std::FILE* cleanup_stream = nullptr;

void remove_registered(bool interrupted) {
  // Files go first, so that a directory is rid of its registered files before its own turn.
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
  std::vfprintf(stdout, format, args);
  va_end(args);
}

int add_cleanup(const std::string& path, bool directory, bool on_failure) {
  for (int i = 0; i < cleanup_slots; i++) {
    cleanup_slot& s = cleanup[i];
    if (s.active) continue;
    // A dropped slot keeps its path until reuse; drop_cleanup only clears the flag.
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
  // A hook that throws skips everything below, including the exit.
  if (fatal_hook) fatal_hook();
  if (cleanup_stream) std::fclose(cleanup_stream);
  cleanup_stream = nullptr;
  remove_registered(false);
  // _Exit flushes no streams.
  std::fflush(stdout);
  std::_Exit(1);
}

void interrupted_exit(int signal) {
  remove_registered(true);
  end_by_signal(signal);
}

// The shared system calls on POSIX systems.
#include "helperlib/os_processes.h"

#include "pagestow/os_files_and_commands.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

// The process's environment, which the system defines and the program declares:
// passed on as it is to the programs started here.
extern char** environ;

namespace fs = std::filesystem;

std::string executable_path() {
#ifdef __APPLE__
  char path[4096];
  uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) == 0) return path;
  return std::string();
#else
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

std::string executable_in(const std::string& dir, const std::string& name) { return dir + "/" + name; }

namespace {

// How long a child asked to end may take to clean up before it is killed.
constexpr int grace_ms = 5000;

long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Asks the child's process group to end: pagestow then ends its own commands
// and removes its files.
void ask_to_end(pid_t pid, int signal) { kill(-pid, signal); }

// Reads the child's output until every writer has closed it. A run past its
// deadline is asked to end, and killed when it has not within the grace time.
void read_output(int fd, pid_t pid, int timeout_seconds, process_result& result) {
  const long long start = now_ms();
  long long deadline = timeout_seconds > 0 ? start + timeout_seconds * 1000LL : -1;
  bool asked = false;
  char buffer[65536];
  for (;;) {
    int wait_ms = -1;
    if (deadline >= 0) {
      long long left = deadline - now_ms();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (asked) {
        ask_to_end(pid, SIGKILL);
        return;
      }
      result.timed_out = true;
      asked = true;
      ask_to_end(pid, SIGTERM);
      deadline = now_ms() + grace_ms;
      continue;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const run_control& control) {
  process_result result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // The child starts with no signals blocked, whatever this process blocks, in
  // a process group of its own: a stop ends it whoever was signalled.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = 0;
  int failed = 0;
  {
    std::unique_lock<std::mutex> lock;
    if (control.children) {
      lock = std::unique_lock<std::mutex>(control.children->mutex);
      if (control.children->stopping) failed = -1;
    }
    if (!failed) failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    if (!failed && control.children) control.children->running.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_ends[1]);
  if (failed) {
    close(pipe_ends[0]);
    result.stopped = failed < 0;
    return result;
  }
  read_output(pipe_ends[0], pid, control.timeout_seconds, result);
  close(pipe_ends[0]);
  // Waited for without reaping, so that a stop never signals a reused id.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  int status = 0;
  {
    std::unique_lock<std::mutex> lock;
    if (control.children) lock = std::unique_lock<std::mutex>(control.children->mutex);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (control.children) {
      auto& running = control.children->running;
      for (std::size_t k = 0; k < running.size(); ++k)
        if (running[k] == pid) running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
      result.stopped = control.children->stopping;
      control.children->changed.notify_all();
    }
  }
  // posix_spawn reports a program that cannot be executed as exit status 127.
  result.started = true;
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

void running_children::stop() {
  std::unique_lock<std::mutex> lock(mutex);
  stopping = true;
  for (std::intptr_t pid : running) ask_to_end(static_cast<pid_t>(pid), SIGTERM);
  if (!changed.wait_for(lock, std::chrono::milliseconds(grace_ms), [this] { return running.empty(); })) {
    for (std::intptr_t pid : running) ask_to_end(static_cast<pid_t>(pid), SIGKILL);
    // A child that holds its output open past its death is given up on.
    changed.wait_for(lock, std::chrono::milliseconds(grace_ms), [this] { return running.empty(); });
  }
}

bool hold_new_dir(const std::string& parent, held_dir& dir) {
  std::string path;
  if (!make_private_dir(parent, path)) return false;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    rmdir(path.c_str());
    return false;
  }
  dir.handle = fd;
  dir.path = path;
  return true;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the path names the held directory itself, not following a link.
bool names_held(const held_dir& dir) {
  struct stat at_path, held;
  return lstat(dir.path.c_str(), &at_path) == 0 && fstat(static_cast<int>(dir.handle), &held) == 0 &&
         S_ISDIR(at_path.st_mode) && same_file(at_path, held);
}

// Removes every entry of the open directory fd, each relative to it: a link is
// removed as a link, a directory is opened without following a link and
// emptied first. Nesting is bounded; what lies deeper stays.
void empty_dir(int fd, int depth) {
  int listing = dup(fd);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  for (const std::string& name : names) {
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (depth <= 0) continue;
    int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    empty_dir(sub, depth - 1);
    close(sub);
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

bool held_dir_in_place(held_dir& dir) {
  if (dir.handle < 0) return false;
  if (names_held(dir)) return true;
  struct stat at_path;
  if (lstat(dir.path.c_str(), &at_path) == 0 || errno != ENOENT) return false;
  // Removed by someone (a cleaner of old temporary files): made again.
  if (mkdir(dir.path.c_str(), 0700) != 0) return false;
  int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  close(static_cast<int>(dir.handle));
  dir.handle = fd;
  return names_held(dir);
}

bool make_subdir(const held_dir& dir, const std::string& name) {
  const int fd = static_cast<int>(dir.handle);
  struct stat st;
  if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (unlinkat(fd, name.c_str(), 0) != 0) return false;
  }
  return mkdirat(fd, name.c_str(), 0700) == 0;
}

void remove_held_dir(held_dir& dir) {
  if (dir.handle < 0) return;
  const int fd = static_cast<int>(dir.handle);
  empty_dir(fd, 8);
  struct stat at_path;
  if (names_held(dir)) {
    rmdir(dir.path.c_str());
  } else if (lstat(dir.path.c_str(), &at_path) == 0 && S_ISLNK(at_path.st_mode)) {
    unlink(dir.path.c_str());
  }
  close(fd);
  dir.handle = -1;
}

void on_interrupt(std::function<void(int)> stop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A hangup ignored on purpose (a program started to outlive its terminal) stays ignored.
  struct sigaction hangup = {};
  sigaction(SIGHUP, nullptr, &hangup);
  if (hangup.sa_handler != SIG_IGN) sigaddset(&set, SIGHUP);
  // Blocked here, inherited by every later thread, taken by the waiting thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that goes away must not end the server.
  signal(SIGPIPE, SIG_IGN);
  std::thread([set, stop = std::move(stop)] {
    int received = 0;
    sigwait(&set, &received);
    stop(128 + received);
  }).detach();
}

namespace {

path_kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return path_kind::regular;
  if (S_ISDIR(mode)) return path_kind::folder;
  if (S_ISFIFO(mode)) return path_kind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return path_kind::device;
  return path_kind::other;
}

}  // namespace

std::FILE* open_regular_file(const std::string& path, path_kind& kind, int& error) {
  error = 0;
  kind = path_kind::regular;
  // The open waits for no FIFO's writer, and what it opened is looked at
  // before a byte is read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    if (errno == ENOENT || errno == ENOTDIR) kind = path_kind::missing;
    if (errno == ENXIO) kind = path_kind::other;  // a socket
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || (kind = kind_of(st.st_mode)) != path_kind::regular) {
    error = errno;
    close(fd);
    return nullptr;
  }
  // O_NONBLOCK does nothing to the reads of a regular file: it stays set.
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    error = errno;
    close(fd);
  }
  return f;
}

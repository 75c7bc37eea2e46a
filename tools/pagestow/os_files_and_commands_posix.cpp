// The system calls on POSIX systems.
#include "pagestow/os_files_and_commands.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>
#include <utime.h>


// The process's environment, which the system defines and the program declares:
// passed on as it is to the programs started here.
extern char** environ;

const char path_separators[] = "/";

void init_process() {}

namespace {

// A letter or digit of ASCII, whatever the locale.
bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void set_id(const struct stat& st, file_id& id) {
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
}

}  // namespace

bool file_identity(const std::string& path, file_id& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  set_id(st, id);
  return true;
}

bool file_identity(std::FILE* file, file_id& id) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  set_id(st, id);
  return true;
}

bool is_regular_file(std::FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_regular_path(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holds_data(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return stat(path.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

bool make_private_dir(const std::string& parent, std::string& dir) {
  std::string pattern = parent + "/pagestow-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  dir = pattern;
  return true;
}

void remove_dir(const char* dir) { rmdir(dir); }

void set_fixed_time(const std::string& path) {
  struct utimbuf fixed_time = {1, 1};
  utime(path.c_str(), &fixed_time);
}

lock_handle lock_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return no_lock;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return no_lock;
    }
  }
  return fd;
}

void unlock_directory(lock_handle lock) {
  if (lock != no_lock) close(static_cast<int>(lock));
}

std::string link_target(const std::string& path) {
  std::string target = path;
  // A loop of links is left to the open, which fails on it.
  for (int depth = 0; depth < 40; depth++) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return target;
    std::string next(buf.data(), static_cast<std::size_t>(n));
    target = next[0] == '/' ? next : directory_of(target) + "/" + next;
  }
  return target;
}

void hold_identity(std::FILE* file) { (void)file; }

bool same_name(const std::string& a, const std::string& b) { return a == b; }

bool name_fits(const std::string& path) {
  long limit = pathconf(directory_of(path).c_str(), _PC_NAME_MAX);
  return limit < 0 || base_name(path).size() <= static_cast<std::size_t>(limit);
}

std::FILE* open_existing(const std::string& path, bool& absent) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  absent = fd < 0 && errno == ENOENT;
  if (fd < 0) return nullptr;
  // "w" for a descriptor opens nothing anew, so nothing is emptied.
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

std::FILE* create_file_in(const std::string& dir, std::string& temp_path) {
  std::string pattern = dir + "/.pagestow-" + "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(pattern.c_str());
    return nullptr;
  }
  temp_path = pattern;
  return f;
}

void copy_permissions(std::FILE* file, const std::string& like) {
  struct stat st;
  if (stat(like.c_str(), &st) == 0) {
    fchmod(fileno(file), st.st_mode & 07777);
    return;
  }
  // The run is single-threaded: the mask is read by setting it and back.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fileno(file), 0666 & ~mask);
}

bool replace_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file_if(const char* path, const file_id& id) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  file_id now;
  set_id(st, now);
  // Another run may have put its own file there since.
  if (!(now == id)) return true;
  return unlink(path) == 0 || errno == ENOENT;
}

std::string interpreter_word(std::string_view path) {
  bool plain = !path.empty();
  for (unsigned char c : path)
    plain = plain && (is_ascii_alnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ',');
  if (plain) return std::string(path);
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

namespace {

// The handler's view of the program. A handler gets the signal alone, so what
// it must reach is kept here: the callback that catch_interrupts was given.
void (*interrupt_callback)(int) = nullptr;
// The process groups of the running commands (0: a free entry), shared with
// the handler. An entry is set and cleared only while the interrupt signals are
// blocked, so the handler never signals a process that was already reaped.
volatile std::sig_atomic_t command_groups[max_commands] = {};

const int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : interrupt_signals) sigaddset(&set, s);
  return set;
}

// What the interpreter started may outlive it for a moment; it ends before the
// files it may still write are removed.
void wait_until_group_gone(pid_t group) {
  struct timespec pause = {0, 2000000};
  for (int i = 0; i < 50 && kill(-group, 0) == 0; i++) nanosleep(&pause, nullptr);
}

void on_signal(int signal) {
  // Every command ends first, killed outright: an interpreter waits for its
  // child after an interrupt, and a child that it was just starting can catch
  // the signal and lose it at its exec.
  for (auto& group : command_groups)
    if (group > 0) kill(-static_cast<pid_t>(group), SIGKILL);
  for (auto& group : command_groups) {
    if (group <= 0) continue;
    while (waitpid(static_cast<pid_t>(group), nullptr, 0) < 0 && errno == EINTR) {
    }
    wait_until_group_gone(static_cast<pid_t>(group));
  }
  interrupt_callback(signal);
}

}  // namespace

void catch_interrupts(void (*on_interrupt)(int signal)) {
  interrupt_callback = on_interrupt;
  // Ended commands are waited for one by one, also when the run was started
  // with SIGCHLD ignored.
  std::signal(SIGCHLD, SIG_DFL);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : interrupt_signals) sigaddset(&action.sa_mask, s);
  for (int s : interrupt_signals) {
    struct sigaction old = {};
    sigaction(s, nullptr, &old);
    // A hangup ignored on purpose (a run started to outlive its terminal) stays ignored.
    if (s == SIGHUP && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void hold_interrupts(bool hold) {
  sigset_t set = interrupt_set();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

int command_slots() {
  long n = 0;
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
#endif
  if (n < 1) n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : n > max_commands ? max_commands : static_cast<int>(n);
}

command_handle start_command(const std::string& command) {
  sigset_t blocked = interrupt_set(), saved;
  // Until the command's process is in the table, an interrupt waits.
  sigprocmask(SIG_BLOCK, &blocked, &saved);
  volatile std::sig_atomic_t* entry = nullptr;
  for (auto& group : command_groups)
    if (group == 0 && !entry) entry = &group;
  pid_t pid = 0;
  int spawned = -1;
  if (entry) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own, so that an interrupt reaches the interpreter
    // and everything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &saved);
    sigset_t defaults = interrupt_set();
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    spawned = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned == 0) *entry = pid;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return spawned == 0 ? pid : no_command;
}

command_handle ended_command(bool wait) {
  sigset_t blocked = interrupt_set(), saved;
  for (;;) {
    bool any = false;
    sigprocmask(SIG_BLOCK, &blocked, &saved);
    for (auto& group : command_groups) {
      if (group <= 0) continue;
      any = true;
      pid_t pid = static_cast<pid_t>(group);
      pid_t reaped = waitpid(pid, nullptr, WNOHANG);
      if (reaped == pid || (reaped < 0 && errno == ECHILD)) {
        group = 0;
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        return pid;
      }
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (!wait || !any) return no_command;
    // Waits for a child to end without reaping it: it is reaped above, where
    // its entry is cleared at the same moment. The run starts no other child.
    siginfo_t info;
    while (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
  }
}

void end_command(command_handle command) {
  if (command == no_command) return;
  pid_t pid = static_cast<pid_t>(command);
  sigset_t blocked = interrupt_set(), saved;
  sigprocmask(SIG_BLOCK, &blocked, &saved);
  for (auto& group : command_groups) {
    if (group != pid) continue;
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    group = 0;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  wait_until_group_gone(pid);
}

void end_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void remove_file_now(const char* path) { unlink(path); }


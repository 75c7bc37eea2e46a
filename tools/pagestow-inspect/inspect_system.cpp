/*
 * Finds the running program's own path, runs another program while collecting its output, and
 * turns an interrupt into a call of a given function, once for Windows and once for POSIX.
 * run_program sends the child's standard output and error into one pipe, reads that pipe to its
 * end and only then collects the exit status, so it blocks until the child is done. on_interrupt
 * hands its function to a thread other than the caller's, which passes it an exit status in the
 * shell's style, 128 plus the signal number.
 */
#include "inspect_system.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
extern char** environ;
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

std::string executable_path() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it counts as a failure and gives an empty
  // string.
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string executable_in(const std::string& dir, const std::string& name) {
  return dir + "\\" + name + ".exe";
}

namespace {
// One argument quoted for CommandLineToArgvW's rules.
std::string quote_argument(const std::string& a) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three backslashes and a quote.
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  // Backslashes at the end are doubled so that the closing quote still closes.
  q.append(backslashes * 2, '\\');
  return q + "\"";
}
}  // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& arguments) {
  process_result result;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return result;
  // Both ends were created inheritable; the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::string command = quote_argument(program);
  for (const std::string& a : arguments) command += " " + quote_argument(a);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &si, &pi);
  // With this copy still open, the read loop below would never see the end of the pipe.
  CloseHandle(write_end);
  if (!ok) {
    CloseHandle(read_end);
    return result;
  }
  result.started = true;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) result.output.append(buffer, n);
  CloseHandle(read_end);
  // Waiting comes after reading, since a child blocked on a full pipe would never exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exit_status = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

namespace {
std::function<void(int)> interrupt_action;
BOOL WINAPI console_handler(DWORD event) {
  // Runs on a thread of its own already.
  if (interrupt_action) {
    // Moved out before the call, so a later event finds nothing left to run.
    auto action = std::move(interrupt_action);
    interrupt_action = nullptr;
    action(event == CTRL_C_EVENT ? 130 : 143);
  }
  return TRUE;
}
}  // namespace

void on_interrupt(std::function<void(int)> stop) {
  // Stored before the handler is registered, so the first event already finds it.
  interrupt_action = std::move(stop);
  SetConsoleCtrlHandler(console_handler, TRUE);
}

#else  // POSIX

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

process_result run_program(const std::string& program, const std::vector<std::string>& arguments) {
  process_result result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  // The child keeps the pipe only as descriptors 1 and 2, so this must follow both dup2 actions.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  // The child starts with no signals blocked, whatever this process blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_ends[1]);
  if (failed) {
    close(pipe_ends[0]);
    return result;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

// Call this before starting other threads: one that already runs keeps its own mask and could
// still take the signal's default action.
void on_interrupt(std::function<void(int)> stop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  // Blocked here, inherited by every later thread, taken by the waiting thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that goes away must not end the server.
  signal(SIGPIPE, SIG_IGN);
  std::thread([set, stop = std::move(stop)] {
    int received = 0;
    sigwait(&set, &received);
    // SIGINT, number 2, gives 130.
    stop(128 + received);
  }).detach();
}

#endif

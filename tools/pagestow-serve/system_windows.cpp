// The server's system calls on Windows.
#include "pagestow-serve/system.h"

#include <winsock2.h>
#include <windows.h>

// Answers the server's questions to Windows through the ANSI and Winsock calls: paths, file
// states, a child process with its output captured, socket options and console events. File times
// and the clock pass through one conversion, so the two can be compared. Running a program quotes
// each argument into one command line, then reads a pipe to its end. The interrupt action is the
// only state kept between calls.
std::string executable_path() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path too long for the buffer is cut and returns MAX_PATH, so that length counts as failure
  // too.
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string executable_in(const std::string& dir, const std::string& name) {
  return dir + "\\" + name + ".exe";
}

namespace {
// A FILETIME, 100 ns since 1601, as nanoseconds since 1970.
std::int64_t nanoseconds_since_1970(FILETIME t) {
  const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // The constant is 1970 in ticks since 1601: 116444736010000000 ticks leave 10000000, times 100
  // is one second.
  return (ticks - 116444736000000000LL) * 100;
}
}  // namespace

bool look_at_path(const std::string& path, path_status& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = status.regular ? (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
  status.modified = nanoseconds_since_1970(data.ftLastWriteTime);
  return true;
}

std::int64_t time_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return nanoseconds_since_1970(now);
}

namespace {
// One argument quoted for CommandLineToArgvW's rules.
std::string quote_argument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: one backslash and a quote become three
    // backslashes and the quote, while those before other characters stay as they are.
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  // Doubled, or a trailing backslash would escape the closing quote and the argument would run
  // into the next.
  q.append(backslashes * 2, '\\');
  return q + "\"";
}
}  // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& arguments) {
  process_result result;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return result;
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
  // The child holds its own copy; while this one stayed open, the read loop would never see the
  // pipe's end.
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
  // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exit_status = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

void set_listening_options(std::intptr_t socket) {
  // SO_REUSEADDR would let a second server take a port in use here.
  BOOL on = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
  setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void widen_listen_queue(std::intptr_t socket) { listen(static_cast<SOCKET>(socket), SOMAXCONN); }

namespace {
std::function<void(int)> interrupt_action;
BOOL WINAPI console_handler(DWORD event) {
  // Runs on a thread of its own already.
  if (interrupt_action) {
    // Emptied before the call, so a later event finds no action and stop runs once.
    auto action = std::move(interrupt_action);
    interrupt_action = nullptr;
    action(event == CTRL_C_EVENT ? 130 : 143);
  }
  return TRUE;
}
}  // namespace

void on_interrupt(std::function<void(int)> stop) {
  // Stored before the handler is registered, so the first event finds it.
  interrupt_action = std::move(stop);
  SetConsoleCtrlHandler(console_handler, TRUE);
}

// The shared system calls on Windows.
#include "helperlib/os_processes.h"

#include <windows.h>

std::string executable_path() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string executable_in(const std::string& dir, const std::string& name) {
  return dir + "\\" + name + ".exe";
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
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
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
    auto action = std::move(interrupt_action);
    interrupt_action = nullptr;
    action(event == CTRL_C_EVENT ? 130 : 143);
  }
  // After the console closes (or a logoff, a shutdown) the system ends the
  // process as soon as this returns: the main thread, which the action has
  // told to stop, ends it instead once it has cleaned up.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}
}  // namespace

void on_interrupt(std::function<void(int)> stop) {
  interrupt_action = std::move(stop);
  SetConsoleCtrlHandler(console_handler, TRUE);
}

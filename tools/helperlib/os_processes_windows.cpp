// The shared system calls on Windows.
#include "helperlib/os_processes.h"

#include "pagestow/os_files_and_commands.h"

#include <cerrno>
#include <chrono>
#include <thread>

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

namespace {

// How long a job that was ended may take to let go of its files.
constexpr DWORD grace_ms = 5000;

// Ends every process of the job (pagestow and the interpreters and gzip it
// started) and waits until none is left.
void end_job(HANDLE job) {
  TerminateJobObject(job, 1);
  for (DWORD waited = 0; waited < grace_ms; waited += 10) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ||
        info.ActiveProcesses == 0)
      return;
    Sleep(10);
  }
}

}  // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const run_control& control) {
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
  // A job of its own, so that a stop or the time limit ends everything the run started.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  // Also when this program is ended at once, nothing the run started outlives it.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  BOOL ok = FALSE;
  {
    std::unique_lock<std::mutex> lock;
    if (control.children) {
      lock = std::unique_lock<std::mutex>(control.children->mutex);
      result.stopped = control.children->stopping;
    }
    if (job && !result.stopped) {
      // Without the user's console: its Ctrl-C and closing reach this program
      // alone, which ends the job, as a stop reaches a POSIX child through
      // its own process group only.
      ok = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          nullptr, nullptr, &si, &pi);
      if (ok) {
        AssignProcessToJobObject(job, pi.hProcess);
        ResumeThread(pi.hThread);
        if (control.children) control.children->running.push_back(reinterpret_cast<std::intptr_t>(job));
      }
    }
  }
  CloseHandle(write_end);
  if (!ok) {
    CloseHandle(read_end);
    if (job) CloseHandle(job);
    return result;
  }
  result.started = true;
  // The time limit is watched beside the reading, which waits for every writer.
  std::mutex watch_mutex;
  std::condition_variable watch_done;
  bool finished = false;
  std::thread watch;
  if (control.timeout_seconds > 0) {
    watch = std::thread([&] {
      std::unique_lock<std::mutex> lock(watch_mutex);
      if (!watch_done.wait_for(lock, std::chrono::seconds(control.timeout_seconds), [&] { return finished; })) {
        result.timed_out = true;
        end_job(job);
      }
    });
  }
  char buffer[65536];
  DWORD n = 0;
  std::string output;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  CloseHandle(read_end);
  WaitForSingleObject(pi.hProcess, INFINITE);
  if (watch.joinable()) {
    {
      std::lock_guard<std::mutex> lock(watch_mutex);
      finished = true;
    }
    watch_done.notify_all();
    watch.join();
  }
  result.output = std::move(output);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  result.exit_status = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // The rest of the job (what pagestow started) ends with it.
  end_job(job);
  if (control.children) {
    std::lock_guard<std::mutex> lock(control.children->mutex);
    auto& running = control.children->running;
    for (std::size_t k = 0; k < running.size(); ++k)
      if (running[k] == reinterpret_cast<std::intptr_t>(job)) running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    result.stopped = control.children->stopping;
    control.children->changed.notify_all();
  }
  CloseHandle(job);
  return result;
}

void running_children::stop() {
  std::unique_lock<std::mutex> lock(mutex);
  stopping = true;
  // Windows has no request to end that a console program can be sent alone:
  // the job is ended, and the private directory's removal takes what it wrote.
  for (std::intptr_t job : running) TerminateJobObject(reinterpret_cast<HANDLE>(job), 1);
  changed.wait_for(lock, std::chrono::milliseconds(2 * grace_ms), [this] { return running.empty(); });
}

namespace {

std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
  return w;
}

// The directory opened so that nobody can remove or rename it while it is held.
HANDLE open_held(const std::string& path) {
  return CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes what the directory holds: a link or junction is removed as such,
// nothing through it. Nesting is bounded; what lies deeper stays.
void empty_dir(const std::wstring& dir, int depth) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<WIN32_FIND_DATAW> entries;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(found);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const WIN32_FIND_DATAW& e : entries) {
    const std::wstring path = dir + L"\\" + e.cFileName;
    const DWORD a = e.dwFileAttributes;
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW(path.c_str());
    } else {
      if (!(a & FILE_ATTRIBUTE_REPARSE_POINT) && depth > 0) empty_dir(path, depth - 1);
      RemoveDirectoryW(path.c_str());
    }
  }
}

// Whether the directory holds nothing.
bool is_empty_dir(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && FindNextFileW(find, &found));
  FindClose(find);
  return empty;
}

}  // namespace

bool hold_new_dir(const std::string& parent, held_dir& dir) {
  std::string path;
  if (!make_private_dir(parent, path)) return false;
  HANDLE h = open_held(path);
  if (h == INVALID_HANDLE_VALUE) {
    RemoveDirectoryW(wide(path).c_str());
    return false;
  }
  dir.handle = reinterpret_cast<std::intptr_t>(h);
  dir.path = path;
  return true;
}

bool held_dir_in_place(held_dir& dir) {
  // Held without sharing its removal: nothing can have taken its place.
  return dir.handle != -1;
}

bool make_subdir(const held_dir& dir, const std::string& name) {
  const std::wstring path = wide(dir.path + "\\" + name);
  DWORD a = GetFileAttributesW(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    if (a & FILE_ATTRIBUTE_DIRECTORY ? !RemoveDirectoryW(path.c_str()) : !DeleteFileW(path.c_str())) return false;
  }
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

void remove_held_dir(held_dir& dir) {
  if (dir.handle == -1) return;
  const std::wstring path = wide(dir.path);
  // Emptied while held, so that nothing can take its place meanwhile. A file
  // that another thread of this program still reads (the generated source, at
  // a stop) cannot be deleted until it is closed: tried again for a moment.
  for (int attempt = 0; attempt < 100; ++attempt) {
    empty_dir(path, 8);
    if (is_empty_dir(path)) break;
    Sleep(20);
  }
  CloseHandle(reinterpret_cast<HANDLE>(dir.handle));
  dir.handle = -1;
  RemoveDirectoryW(path.c_str());
}

namespace {
// The console handler's view of the program: the system calls it with the
// event alone, so the action on_interrupt was given is kept here (set once,
// taken by the first event).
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

std::FILE* open_regular_file(const std::string& path, path_kind& kind, int& error) {
  error = 0;
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    kind = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? path_kind::missing : path_kind::regular;
    error = ENOENT;
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = path_kind::folder;
    return nullptr;
  }
  kind = path_kind::regular;
  std::FILE* f = _wfopen(wide(path).c_str(), L"rb");
  if (!f) {
    error = errno;
    return nullptr;
  }
  // A device name (NUL, CON, COM1) opens as no disk file.
  if (!is_regular_file(f)) {
    kind = path_kind::device;
    std::fclose(f);
    return nullptr;
  }
  return f;
}

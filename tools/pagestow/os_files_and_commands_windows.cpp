// The system calls on Windows.
#include "pagestow/os_files_and_commands.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

const char path_separators[] = "/\\";

namespace {

// A letter or digit of ASCII, whatever the locale.
bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// STATUS_CONTROL_C_EXIT: how a console program ends when Ctrl-C ends it.
constexpr UINT interrupted_status = 0xC000013A;

// A handle for querying the file at path (through links), directories included.
HANDLE open_for_query(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

bool identity_of(HANDLE h, file_id& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// A file on a disk that is not a directory: not a console, pipe or device such as NUL.
bool is_regular_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Six characters for a fresh name; the attempt keeps two tries within one tick
// of the clock apart (a name already there is tried again).
std::string random_suffix(unsigned attempt) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  unsigned long long x = static_cast<unsigned long long>(now.QuadPart) ^
                         (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                         ((attempt + 1ull) * 0x9E3779B97F4A7C15ull);
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 6; i++) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    s += alphabet[x % 62];
  }
  return s;
}

}  // namespace

// Messages keep their "\n" on Windows too: standard output carries the same
// bytes on both systems, for build tools that read it as well as for a console.
void init_process() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool file_identity(const std::string& path, file_id& id) {
  HANDLE h = open_for_query(path);
  bool ok = identity_of(h, id);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return ok;
}

bool file_identity(std::FILE* file, file_id& id) { return identity_of(handle_of(file), id); }

bool is_regular_file(std::FILE* file) { return is_regular_handle(handle_of(file)); }

bool is_regular_path(const std::string& path) {
  HANDLE h = open_for_query(path);
  bool regular = is_regular_handle(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return regular;
}

bool holds_data(const std::string& path) {
  // The attributes of a link are its own, so a dangling link counts too.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  HANDLE h = open_for_query(path);
  if (h == INVALID_HANDLE_VALUE) return true;
  bool device = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return !device;
}

bool make_private_dir(const std::string& parent, std::string& dir) {
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    std::string path = parent + "/pagestow-" + random_suffix(attempt);
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      dir = path;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void remove_dir(const char* dir) { RemoveDirectoryA(dir); }

void set_fixed_time(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // 1 January 1970 plus one second, in 100-nanosecond steps since 1601.
  ULARGE_INTEGER t;
  t.QuadPart = 116444736000000000ull + 10000000ull;
  FILETIME ft;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  SetFileTime(h, nullptr, &ft, &ft);
  CloseHandle(h);
}

// A directory handle cannot be locked here; a named mutex keyed by the
// directory's identity serves instead. It needs no file, is shared by every
// spelling of the directory, and is released when its holder ends.
lock_handle lock_directory(const std::string& dir) {
  file_id id;
  if (!file_identity(dir, id)) return no_lock;
  char name[80];
  std::snprintf(name, sizeof name, "Global\\pagestow-%llx-%llx",
                static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.index));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return no_lock;
  DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return no_lock;
  }
  return reinterpret_cast<lock_handle>(mutex);
}

void unlock_directory(lock_handle lock) {
  if (lock == no_lock) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(lock);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

std::string link_target(const std::string& path) {
  // The system resolves every link on the way (a symbolic link, a junction, a
  // link that Wine shows as an ordinary file) and names the file itself.
  HANDLE h = open_for_query(path);
  if (h == INVALID_HANDLE_VALUE) return path;
  char buf[MAX_PATH * 4];
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= sizeof buf) return path;
  std::string target(buf, n);
  // Without the \\?\ prefix, so that '/' still separates the names added to it.
  if (target.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + target.substr(7);
  if (target.rfind("\\\\?\\", 0) == 0) return target.substr(4);
  return target;
}

void hold_identity(std::FILE* file) { std::fclose(file); }

bool same_name(const std::string& a, const std::string& b) {
  // Names that differ only in case name the same file here.
  return _stricmp(a.c_str(), b.c_str()) == 0;
}

bool name_fits(const std::string& path) { return base_name(path).size() <= 255; }

std::FILE* open_existing(const std::string& path, bool& absent) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = GetLastError();
  absent = h == INVALID_HANDLE_VALUE && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  // "w" for a descriptor opens nothing anew, so nothing is emptied.
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

namespace {

// The C library's error number for a failed system call, so that a caller
// names the reason as it does on other systems.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

}  // namespace

std::FILE* create_file_in(const std::string& dir, std::string& temp_path) {
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    std::string path = dir + "/.pagestow-" + random_suffix(attempt);
    // Shared for deletion, so that an interrupt can remove it while it is open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      errno = errno_for(GetLastError());
      return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    std::FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!f) {
      if (fd < 0)
        CloseHandle(h);
      else
        _close(fd);
      DeleteFileA(path.c_str());
      return nullptr;
    }
    temp_path = path;
    return f;
  }
  return nullptr;
}

void copy_permissions(std::FILE* file, const std::string& like) {
  // Windows keeps no permission bits: access comes from the directory's
  // inherited rights, which the new file beside the output has already.
  (void)file;
  (void)like;
}

bool remove_file_if(const char* path, const file_id& id) {
  // The identity is taken from the handle that deletes the file, so a file that
  // another run has put there since is never the one deleted.
  HANDLE h = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    file_id now;
    return !(file_identity(path, now) && now == id);
  }
  file_id now;
  bool removed = true;
  if (is_regular_handle(h) && identity_of(h, now) && now == id) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  CloseHandle(h);
  return removed;
}

bool replace_file(const std::string& from, const std::string& to) {
  // A reader that holds the old file open without sharing its deletion (a
  // virus scanner, an indexer) blocks the move for a moment: try again briefly.
  for (int attempt = 0;; attempt++) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD error = GetLastError();
    if (attempt == 20 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
      errno = errno_for(error);
      return false;
    }
    Sleep(50);
  }
}

std::string interpreter_word(std::string_view path) {
  bool plain = !path.empty();
  for (unsigned char c : path) {
    // cmd.exe expands % (and ! under delayed expansion) even inside quotes; a
    // quote or a control character cannot be part of a Windows path.
    if (c == '%' || c == '!' || c == '"' || c < 0x20) return std::string();
    plain = plain && (is_ascii_alnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == '\\' ||
                      c == ',' || c == ':');
  }
  if (plain) return std::string(path);
  // The path ends in the temporary name, never in a backslash that would
  // escape the closing quote.
  return "\"" + std::string(path) + "\"";
}

namespace {

// The handler's view of the program. A handler gets the signal alone, so what
// it must reach is kept here: the callback that catch_interrupts was given.
void (*interrupt_callback)(int) = nullptr;
// The running command's job and the interrupt that came while it ran, shared
// with the handler, which runs on a thread of its own.
CRITICAL_SECTION command_lock;
HANDLE command_job = nullptr;
HANDLE command_process = nullptr;
int pending_signal = 0;

BOOL WINAPI on_console_event(DWORD event) {
  int signal = SIGTERM;  // the console closes, or the session ends
  if (event == CTRL_C_EVENT) signal = SIGINT;
  if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
  EnterCriticalSection(&command_lock);
  if (command_job) {
    // The command and everything it started end first; the main thread, which
    // waits for it, then ends the run. This thread must not return meanwhile:
    // after a console close the system would end the process before the
    // clean-up.
    pending_signal = signal;
    TerminateJobObject(command_job, interrupted_status);
    LeaveCriticalSection(&command_lock);
    Sleep(INFINITE);
  }
  LeaveCriticalSection(&command_lock);
  interrupt_callback(signal);
  return TRUE;
}

// Forgets the command once it has ended; an interrupt that ended it ends the run.
void forget_command() {
  EnterCriticalSection(&command_lock);
  HANDLE job = command_job;
  command_job = nullptr;
  CloseHandle(command_process);
  command_process = nullptr;
  int signal = pending_signal;
  LeaveCriticalSection(&command_lock);
  if (job) CloseHandle(job);
  if (signal) interrupt_callback(signal);
}

}  // namespace

void catch_interrupts(void (*on_interrupt)(int signal)) {
  interrupt_callback = on_interrupt;
  InitializeCriticalSection(&command_lock);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The handler takes the same lock before it acts.
void hold_interrupts(bool hold) {
  if (hold)
    EnterCriticalSection(&command_lock);
  else
    LeaveCriticalSection(&command_lock);
}

// One at a time: the console's handler runs on a thread of its own, which
// cannot stop the main thread's work as a signal does on POSIX systems, so an
// interrupt is only safe while the main thread waits for the one command.
int command_slots() { return 1; }

command_handle start_command(const std::string& command) {
  char comspec[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
  std::string interpreter;
  if (n > 0 && n < sizeof comspec) {
    interpreter.assign(comspec, n);
  } else {
    // The system's own, never a bare "cmd.exe": that is looked for in the
    // current directory only, where anyone may have put one.
    char system_dir[MAX_PATH];
    UINT m = GetSystemDirectoryA(system_dir, sizeof system_dir);
    if (m == 0 || m >= sizeof system_dir) return no_command;
    interpreter = std::string(system_dir, m) + "\\cmd.exe";
  }
  std::string line = "cmd /c " + command;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  EnterCriticalSection(&command_lock);
  if (command_process) {
    LeaveCriticalSection(&command_lock);
    return no_command;
  }
  // In a job of its own, so that an interrupt ends the interpreter and all it
  // started, and nothing outlives the run.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  bool started = CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED, nullptr, nullptr, &startup, &process) != 0;
  if (started) {
    if (job && AssignProcessToJobObject(job, process.hProcess)) {
      command_job = job;
      job = nullptr;
    }
    command_process = process.hProcess;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
  }
  LeaveCriticalSection(&command_lock);
  if (job) CloseHandle(job);
  return started ? reinterpret_cast<command_handle>(process.hProcess) : no_command;
}

command_handle ended_command(bool wait) {
  EnterCriticalSection(&command_lock);
  HANDLE process = command_process;
  LeaveCriticalSection(&command_lock);
  if (!process || WaitForSingleObject(process, wait ? INFINITE : 0) != WAIT_OBJECT_0) return no_command;
  forget_command();
  return reinterpret_cast<command_handle>(process);
}

void end_command(command_handle command) {
  EnterCriticalSection(&command_lock);
  HANDLE process = command_process;
  bool ours = process && reinterpret_cast<command_handle>(process) == command;
  if (ours && command_job) TerminateJobObject(command_job, 1);
  if (ours) TerminateProcess(process, 1);
  LeaveCriticalSection(&command_lock);
  if (!ours) return;
  WaitForSingleObject(process, INFINITE);
  forget_command();
}

void end_by_signal(int signal) {
  (void)signal;
  // At once, as the system's own handling of Ctrl-C ends a console program:
  // the main thread may still be running, and nothing of it must be flushed.
  TerminateProcess(GetCurrentProcess(), interrupted_status);
  _exit(3);
}

void remove_file_now(const char* path) { DeleteFileA(path); }


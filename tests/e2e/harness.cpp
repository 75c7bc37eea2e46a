#include "harness.h"

#include <sched.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef PAGESTOW_PROGRAM
#error "PAGESTOW_PROGRAM must name the built program"
#endif

// PAGESTOW_PROGRAM in the environment names another build of the program, such as
// pagestow.exe of the Windows cross build; PAGESTOW_RUNNER, when set, is the command
// that starts it (wine).
std::string pagestow_path() {
  const char* program = std::getenv("PAGESTOW_PROGRAM");
  return program && *program ? program : PAGESTOW_PROGRAM;
}

// A program of the build beside the program under test: built, the build's own.
static std::string beside_program(const std::string& name, const std::string& built) {
  const char* program = std::getenv("PAGESTOW_PROGRAM");
  if (!program || !*program) return built;
  std::string p = program;
  return p.substr(0, p.find_last_of('/') + 1) + name + (windows_program() ? ".exe" : "");
}

std::string check_path() { return beside_program("pagestow-check", PAGESTOW_CHECK_PROGRAM); }

std::string serve_path() { return beside_program("pagestow-serve", PAGESTOW_SERVE_PROGRAM); }

static std::string runner() {
  const char* r = std::getenv("PAGESTOW_RUNNER");
  return r ? r : "";
}

bool windows_program() {
  std::string p = pagestow_path();
  std::string tail = p.size() >= 4 ? p.substr(p.size() - 4) : p;
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

// A directory as a Windows program under Wine sees it: the root on drive Z:.
static std::string windows_dir(const std::string& path) {
  std::string w = "Z:" + path;
  std::replace(w.begin(), w.end(), '/', '\\');
  return w;
}

// The Windows test programs are built beside the Windows program.
static std::string windows_test_program(const std::string& name) {
  std::string p = pagestow_path();
  return p.substr(0, p.find_last_of('/') + 1) + name + ".exe";
}

// The directory of the gzip that a Windows program finds on its PATH, as the
// system's gzip is found on Linux.
static std::string windows_gzip_dir() {
  std::string p = pagestow_path();
  return p.substr(0, p.find_last_of('/') + 1) + "gzip-bin";
}

static std::string drain(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

namespace {

// How a child is started beyond its command line.
struct child_setup {
  // The PATH of the child: extra_path put before PATH, or, with replace_path,
  // extra_path alone.
  bool replace_path = false;
  // The child may use only the first this many processors it could use; 0: all.
  int processors = 0;
  std::string temp_dir;  // TMPDIR, TMP and TEMP, when not empty
  bool hangup_ignored = false;  // started with SIGHUP ignored, as under nohup
};

}  // namespace

static started_run start_process(const std::string& cwd, const std::vector<std::string>& argv,
                                 const std::string& extra_path, const child_setup& setup = {}) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // Wine keeps the directory of its server under TMPDIR: another TMPDIR
    // would start a second server for the same prefix, which reads the
    // prefix's registry from the disk (in a fresh prefix, before the first
    // server has saved it, one without the system's environment, COMSPEC and
    // TEMP among them). Wine gives a Windows program the prefix's TMP and
    // TEMP whatever the environment says, so there the setting is left out.
    if (!setup.temp_dir.empty() && !windows_program()) {
      setenv("TMPDIR", setup.temp_dir.c_str(), 1);
      setenv("TMP", setup.temp_dir.c_str(), 1);
      setenv("TEMP", setup.temp_dir.c_str(), 1);
    }
    if (setup.processors > 0) {
      cpu_set_t set, first;
      if (sched_getaffinity(0, sizeof set, &set) != 0) _exit(127);
      CPU_ZERO(&first);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < setup.processors; cpu++)
        if (CPU_ISSET(cpu, &set)) {
          CPU_SET(cpu, &first);
          taken++;
        }
      if (sched_setaffinity(0, sizeof first, &first) != 0) _exit(127);
    }
    if (setup.hangup_ignored) signal(SIGHUP, SIG_IGN);
    if (windows_program()) {
      // Wine puts WINEPATH before the Windows PATH, which holds no gzip of its own.
      std::string path = setup.replace_path ? windows_dir(extra_path) : windows_dir(windows_gzip_dir());
      if (!setup.replace_path && !extra_path.empty()) path = windows_dir(extra_path) + ";" + path;
      setenv("WINEPATH", path.c_str(), 1);
    } else if (setup.replace_path) {
      setenv("PATH", extra_path.c_str(), 1);
    } else if (!extra_path.empty()) {
      const char* old = std::getenv("PATH");
      std::string p = extra_path + (old ? std::string(":") + old : std::string());
      setenv("PATH", p.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A runner is found on PATH; the program is named by its path.
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  started_run run;
  run.pid = pid;
  run.out_fd = out_pipe[0];
  run.err_fd = err_pipe[0];
  return run;
}

bool wait_for_output(started_run& run, const std::string& text, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (run.out.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{run.out_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(run.out_fd, buf, sizeof buf);
    if (n <= 0) return false;
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

run_result finish_run(started_run& run) {
  run_result r;
  // Standard error is small; read it after standard output has closed.
  r.out = run.out + drain(run.out_fd);
  r.err = drain(run.err_fd);
  close(run.out_fd);
  close(run.err_fd);
  int wstatus = 0;
  waitpid(run.pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  run.pid = -1;
  return r;
}

static std::vector<std::string> command(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (!runner().empty()) argv.push_back(runner());
  argv.push_back(pagestow_path());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

static run_result run_process(const std::string& cwd, const std::vector<std::string>& argv,
                              const std::string& extra_path, bool replace_path = false) {
  child_setup setup;
  setup.replace_path = replace_path;
  started_run run = start_process(cwd, argv, extra_path, setup);
  return finish_run(run);
}

started_run start_pagestow(const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& extra_path) {
  return start_process(cwd, command(args), extra_path);
}

run_result run_pagestow(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& extra_path) {
  return run_process(cwd, command(args), extra_path);
}

run_result run_check(const std::string& cwd, const std::vector<std::string>& args, const std::string& temp_dir,
                     const std::string& extra_path) {
  std::vector<std::string> argv;
  if (!runner().empty()) argv.push_back(runner());
  argv.push_back(check_path());
  argv.insert(argv.end(), args.begin(), args.end());
  child_setup setup;
  setup.temp_dir = temp_dir;
  started_run run = start_process(cwd, argv, extra_path, setup);
  return finish_run(run);
}

started_run start_serve(const std::string& cwd, const std::vector<std::string>& args, const std::string& temp_dir) {
  std::vector<std::string> argv;
  if (!runner().empty()) argv.push_back(runner());
  argv.push_back(serve_path());
  argv.insert(argv.end(), args.begin(), args.end());
  child_setup setup;
  setup.temp_dir = temp_dir;
  return start_process(cwd, argv, "", setup);
}

run_result run_pagestow_on_one_processor(const std::string& cwd, const std::vector<std::string>& args,
                                        const std::string& extra_path) {
  return run_pagestow_on_processors(cwd, args, 1, extra_path);
}

run_result run_pagestow_on_processors(const std::string& cwd, const std::vector<std::string>& args, int processors,
                                      const std::string& extra_path) {
  child_setup setup;
  setup.processors = processors;
  started_run run = start_process(cwd, command(args), extra_path, setup);
  return finish_run(run);
}

started_run start_pagestow_hangup_ignored(const std::string& cwd, const std::vector<std::string>& args,
                                          const std::string& extra_path) {
  child_setup setup;
  setup.hangup_ignored = true;
  return start_process(cwd, command(args), extra_path, setup);
}

int processors_available() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

run_result run_pagestow_with_path(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& path) {
  return run_process(cwd, command(args), path, true);
}

void install_stand_in_gzip(const std::string& dir, const std::string& fixture) {
  if (windows_program()) {
    write_file(dir + "/gzip.exe", read_file(windows_test_program(fixture)));
    return;
  }
  write_file(dir + "/gzip", read_file(fixture_path(fixture)));
  if (chmod((dir + "/gzip").c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + dir + "/gzip");
}

void install_real_gzip(const std::string& dir, const std::string& system_gzip) {
  if (windows_program()) {
    write_file(dir + "/gzip.exe", read_file(windows_gzip_dir() + "/gzip.exe"));
    return;
  }
  if (symlink(system_gzip.c_str(), (dir + "/gzip").c_str()) != 0)
    throw std::runtime_error("cannot link " + dir + "/gzip");
}

std::string fixture_path(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "fixtures/" + name;
}

std::string expected_block(const std::string& id, const std::string& url, const std::string& servlet,
                           const std::string& file_flags, const std::string& servlet_flags,
                           const std::string& written, bool trailing_comma) {
  std::string s = "static byte " + id + "_content[] = {" + value_list(written, !trailing_comma);
  if (written.empty()) s += "\r\n0";
  s += "\r\n};\r\n";
  s += "static class httpfile " + id + " = httpfile(\"" + url + "\"," + servlet + ",(" + file_flags +
       ")|(" + servlet_flags + ")," + id + "_content," +
       (written.empty() ? "0" : "sizeof(" + id + "_content)") + ");\r\n";
  return s;
}

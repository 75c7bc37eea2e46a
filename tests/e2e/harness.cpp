#include "harness.h"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

scratch_dir::scratch_dir() : path(make_temp_dir("pagestow-test")) {
  if (path.empty()) throw std::runtime_error("mkdtemp failed");
}

scratch_dir::~scratch_dir() {
  // Read-only directories made by a test must not keep their contents alive.
  run_shell("/", "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'");
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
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

// The PATH of the child: extra_path put before PATH, or, with replace_path,
// extra_path alone.
// With one_processor, the child may use only the first processor it could use.
static started_run start_process(const std::string& cwd, const std::vector<std::string>& argv,
                                 const std::string& extra_path, bool replace_path = false,
                                 bool one_processor = false, const std::string& temp_dir = "") {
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
    if (!temp_dir.empty() && !windows_program()) {
      setenv("TMPDIR", temp_dir.c_str(), 1);
      setenv("TMP", temp_dir.c_str(), 1);
      setenv("TEMP", temp_dir.c_str(), 1);
    }
    if (one_processor) {
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) != 0) _exit(127);
      int first = 0;
      while (!CPU_ISSET(first, &set)) first++;
      CPU_ZERO(&set);
      CPU_SET(first, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(127);
    }
    if (windows_program()) {
      // Wine puts WINEPATH before the Windows PATH, which holds no gzip of its own.
      std::string path = replace_path ? windows_dir(extra_path) : windows_dir(windows_gzip_dir());
      if (!replace_path && !extra_path.empty()) path = windows_dir(extra_path) + ";" + path;
      setenv("WINEPATH", path.c_str(), 1);
    } else if (replace_path) {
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

run_result finish_run(started_run& run) {
  run_result r;
  // Standard error is small; read it after standard output has closed.
  r.out = drain(run.out_fd);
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
  started_run run = start_process(cwd, argv, extra_path, replace_path);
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
  started_run run = start_process(cwd, argv, extra_path, false, false, temp_dir);
  return finish_run(run);
}

started_run start_serve(const std::string& cwd, const std::vector<std::string>& args, const std::string& temp_dir) {
  std::vector<std::string> argv;
  if (!runner().empty()) argv.push_back(runner());
  argv.push_back(serve_path());
  argv.insert(argv.end(), args.begin(), args.end());
  return start_process(cwd, argv, "", false, false, temp_dir);
}

run_result run_pagestow_on_one_processor(const std::string& cwd, const std::vector<std::string>& args,
                                        const std::string& extra_path) {
  started_run run = start_process(cwd, command(args), extra_path, false, true);
  return finish_run(run);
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
  std::string s = "static byte " + id + "_content[] = {";
  for (std::size_t i = 0; i < written.size(); i++) {
    if (i % 4000 == 0) s += "\r\n";
    s += std::to_string(static_cast<unsigned char>(written[i]));
    if (i + 1 < written.size() || trailing_comma) s += ",";
  }
  if (written.empty()) s += "\r\n0";
  s += "\r\n};\r\n";
  s += "static class httpfile " + id + " = httpfile(\"" + url + "\"," + servlet + ",(" + file_flags +
       ")|(" + servlet_flags + ")," + id + "_content," +
       (written.empty() ? "0" : "sizeof(" + id + "_content)") + ");\r\n";
  return s;
}

int run_shell(const std::string& cwd, const std::string& command) {
  std::string line = "cd '" + cwd + "' && " + command;
  int s = std::system(line.c_str());
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

// Windows build of the stand-in gzips of the end-to-end tests (tests/e2e/fixtures/fake-gzip,
// failing-gzip and slow-gzip do the same under a POSIX shell). It appends its
// arguments, one per line, to gzip.log in %FAKE_GZIP_LOG_DIR% (or beside itself).
// Built as fake-gzip, it then replaces FILE, its last argument, by FILE.gz holding
// "GZ:" and the bytes of FILE; built as failing-gzip (STAND_IN_FAILS), it writes
// nothing else and exits 1; built as slow-gzip (STAND_IN_SLOW), it creates
// gzip.started there and sleeps a minute before it compresses like fake-gzip.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#ifndef STAND_IN_FAILS
#define STAND_IN_FAILS 0
#endif
#ifndef STAND_IN_SLOW
#define STAND_IN_SLOW 0
#endif

namespace {

std::string log_dir() {
  const char* dir = std::getenv("FAKE_GZIP_LOG_DIR");
  if (dir && *dir) return dir;
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

bool is_regular(const char* path) {
  struct _stat64 st;
  return _stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool copy_with_mark(const char* from, const std::string& to) {
  std::FILE* in = std::fopen(from, "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(to.c_str(), "wb");
  bool ok = out && std::fputs("GZ:", out) >= 0;
  char buf[65536];
  for (std::size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    ok = std::fwrite(buf, 1, n, out) == n;
  ok = ok && !std::ferror(in);
  std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string log = log_dir() + "/gzip.log";
  if (std::FILE* f = std::fopen(log.c_str(), "ab")) {
    for (int i = 1; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
  }
  if (STAND_IN_FAILS || argc < 2) return 1;
  if (STAND_IN_SLOW) {
    if (std::FILE* f = std::fopen((log_dir() + "/gzip.started").c_str(), "wb")) std::fclose(f);
    Sleep(60000);
  }
  const char* file = argv[argc - 1];
  // Only regular files, as the shell stand-in.
  if (!is_regular(file)) return 1;
  if (!copy_with_mark(file, std::string(file) + ".gz")) return 1;
  return std::remove(file) == 0 ? 0 : 1;
}

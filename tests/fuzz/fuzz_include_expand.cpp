// Fuzz target: the expanding read. The input is one control byte, then the
// bytes of an include file, the separator "\n@@\n", and the resource. The
// include file is written as "a" into a private directory that serves as the
// input directory, and the resource is read from memory. The result is compared
// with a plain model of the directive rules; a failure of the run (an unknown
// command, a file that cannot be opened) is observed through the fatal hook.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pagestow/command_line.h"
#include "fuzz_reference.h"
#include "pagestow/include_expand.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"

namespace {

struct run_failed {};
[[noreturn]] void throw_failure() { throw run_failed{}; }

std::string directory;
std::string include_file;
// The run the expanding read is handed; libFuzzer keeps no state of its own
// between inputs, so the harness holds it from LLVMFuzzerInitialize on.
run_state* the_run = nullptr;

void remove_directory() {
  std::remove(include_file.c_str());
  rmdir(directory.c_str());
}

void check(bool ok) {
  if (!ok) std::abort();
}

// What the read should give: the bytes placed, or a failure of the run.
struct outcome {
  bool failed = false;
  std::size_t result = 0;
  std::string bytes;
};

bool is_include_file(const std::string& path, ino_t inode) {
  struct stat st;
  return path.size() <= 999 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_ino == inode;
}

outcome model_read(const std::string& in, std::size_t capacity, const std::string& include_text,
                   ino_t inode) {
  outcome o;
  if (in.size() > capacity) {  // the stream holds more than one read may take
    o.result = capacity;
    return o;
  }
  std::string& out = o.bytes;
  auto own = [&](unsigned char c) {  // a byte the scanner writes itself
    if (out.size() == capacity) return false;
    out += static_cast<char>(c);
    return true;
  };
  auto field = [&](std::size_t from, std::size_t to) {
    std::string f = in.substr(from, to - from);
    return f.substr(0, f.find('\0'));
  };
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    std::size_t euro = 0;
    if (c == 0x80) euro = 1;
    else if (c == 0xE2 && i + 2 < n && in.compare(i, 3, "\xE2\x82\xAC") == 0) euro = 3;
    if (!euro) {
      if (!own(c)) { o.result = capacity; return o; }
      i++;
      continue;
    }
    if (i + euro >= n) break;  // a euro sign at the very end is dropped
    if (in[i + euro] != '(') {
      for (std::size_t j = 0; j < euro; j++)
        if (!own(in[i + j])) { o.result = capacity; return o; }
      i += euro;
      continue;
    }
    // Three fields, none empty: each runs from its first byte to its separator.
    std::size_t command = i + euro + 1;
    std::size_t c_end = command + 1 <= n ? in.find(':', command + 1) : std::string::npos;
    if (command >= n || c_end == std::string::npos) break;
    std::size_t file = c_end + 1;
    std::size_t f_end = file + 1 <= n ? in.find(':', file + 1) : std::string::npos;
    if (file >= n || f_end == std::string::npos) break;
    std::size_t section = f_end + 1;
    std::size_t s_end = section + 1 <= n ? in.find(')', section + 1) : std::string::npos;
    if (section >= n || s_end == std::string::npos) break;
    const std::string cmd = field(command, c_end);
    if (!reference::equal_ignoring_case(cmd, "g") && !reference::equal_ignoring_case(cmd, "grep")) {
      o.failed = true;
      return o;
    }
    if (!is_include_file(directory + "/" + field(file, f_end), inode)) {
      o.failed = true;
      return o;
    }
    std::string copied = reference::section_copy(include_text, field(section, s_end));
    out += copied.substr(0, capacity - out.size());  // section bytes past the bound are dropped
    i = s_end + 1;
  }
  o.result = out.size();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Progress and failure messages are not checked here; keep them off the log.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pagestow-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  directory = pattern;
  include_file = directory + "/a";
  std::atexit(remove_directory);
  the_run = new run_state;
  the_run->settings.input_dir = std::string_view(directory);
  the_run->current.current_path = "page.html";
  the_run->failure.fatal_hook = throw_failure;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned char control = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = rest.find("\n@@\n");
  const std::string include = cut == std::string::npos ? std::string() : rest.substr(0, cut);
  const std::string resource = cut == std::string::npos ? rest : rest.substr(cut + 4);
  // Only files inside the private directory may be named.
  if (resource.find("..") != std::string::npos) return -1;

  // Small capacities put the bound everywhere; a large one lets sections grow.
  const std::size_t capacity = control & 0x80 ? control & 0x3f : 65536;
  the_run->settings.verbose_level = control & 0x40 ? 1 : 0;

  std::FILE* f = std::fopen(include_file.c_str(), "wb");
  check(f && std::fwrite(include.data(), 1, include.size(), f) == include.size());
  std::fclose(f);
  struct stat st;
  check(stat(include_file.c_str(), &st) == 0);

  // The destination is exactly the capacity, so a write past the bound is caught.
  unsigned char* destination = new unsigned char[capacity];
  // An empty memory stream cannot be made everywhere; an empty file serves.
  std::FILE* stream = resource.empty()
                          ? std::fopen("/dev/null", "rb")
                          : fmemopen(const_cast<char*>(resource.data()), resource.size(), "rb");
  check(stream != nullptr);
  outcome got;
  try {
    got.result = read_expanded(*the_run, destination, 1, capacity, stream);
    got.bytes.assign(reinterpret_cast<char*>(destination), got.result <= capacity ? got.result : 0);
  } catch (const run_failed&) {
    got.failed = true;
  }
  std::fclose(stream);
  delete[] destination;

  const outcome want = model_read(resource, capacity, reference::as_text(include), st.st_ino);
  check(got.failed == want.failed);
  if (got.failed) return 0;
  check(got.result <= capacity);
  check(got.result == want.result);
  // When the stream held more than the capacity, nothing more is promised.
  if (resource.size() <= capacity) check(got.bytes == want.bytes);
  // Without a euro sign the resource is copied unchanged, cut at the capacity.
  if (resource.find('\x80') == std::string::npos && resource.find('\xE2') == std::string::npos &&
      resource.size() <= capacity)
    check(got.bytes == resource.substr(0, capacity));
  return 0;
}

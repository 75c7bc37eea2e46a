// Fuzz target: the whole warning scan of pagestow-check and pagestow-serve over
// a small site on disk, whose include directives name what a page may name: a
// regular include file, "", ".", "..", a folder, a FIFO, links to them, a link
// loop and a link to nothing. Input: a page, "\n@@\n", the include file's text.
// The scan ends (no FIFO is waited on), every warning has a kind and a place,
// and the report holds no control byte but its line ends and tabs, with the
// count line last.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helperlib/hazard_report.h"
#include "helperlib/hazards.h"

namespace fs = std::filesystem;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The site, made once in TMPDIR (run-target points it at the test's own
// directory) and removed at the end of the run.
struct site_dir {
  std::string path;
  site_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pagestow-fuzz-site-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr);
    path = pattern;
    check(mkdir((path + "/sub").c_str(), 0700) == 0);
    check(mkfifo((path + "/fifo").c_str(), 0600) == 0);
    check(symlink("fifo", (path + "/lfifo").c_str()) == 0);
    check(symlink("sub", (path + "/ldir").c_str()) == 0);
    check(symlink("loop", (path + "/loop").c_str()) == 0);
    check(symlink("nowhere", (path + "/gone").c_str()) == 0);
    check(symlink("..", (path + "/sub/up").c_str()) == 0);
  }
  ~site_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  check(static_cast<bool>(out.flush()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const site_dir site;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("\n@@\n");
  const std::string page = input.substr(0, cut);
  write(site.path + "/p.html", page);
  write(site.path + "/parts.html", cut == std::string::npos ? std::string() : input.substr(cut + 4));

  // One resource whose metadata comment is read, one whose servlet the
  // command line gives (its comment is searched for), one compressed.
  generated_resource page_servlet{"/p.html", "page", "(0)|(0)", "(0)", "(0)", page};
  generated_resource from_file{"/p.html", "0", "(0)|(0)", "(0)", "(0)", page};
  generated_resource gzip{"/parts.html", "file", "(GZIP)|(0)", "(GZIP)", "(0)", std::string(30, 'z')};
  const std::vector<checked_resource> resources = {
      {"p.html", site.path + "/p.html", "/p.html", &page_servlet, false},
      {"p.html", site.path + "/p.html", "/p.html", &from_file, true},
      {"parts.html", site.path + "/parts.html", "/parts.html", &gzip, false},
  };
  std::vector<std::vector<std::string>> includes;
  hazard_options options;
  options.input_dir = site.path;
  const std::vector<hazard> found = find_hazards(resources, options, &includes);
  check(includes.size() == resources.size());
  for (const hazard& h : found) check(!h.kind.empty() && h.line >= 0 && (h.line == 0 || h.column >= 1));

  const std::string report = hazards_report(found, resources.size());
  for (unsigned char c : report) check(c >= 0x20 || c == '\n' || c == '\t');
  check(!report.empty() && report.back() == '\n');
  const std::size_t last = report.rfind('\n', report.size() - 2);
  check(report.compare(last == std::string::npos ? 0 : last + 1, 12, "3 resources,") == 0);
  return 0;
}

// Micro benchmarks of the loops that touch every byte: the value list (plain and
// compacted), the expanding read, the section scan and the text read of an
// include file. Each reports the bytes of its input per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "pagestow/command_line.h"
#include "pagestow/compaction.h"
#include "pagestow/emit.h"
#include "pagestow/include_expand.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"
#include "pagestow/section.h"
#include "pagestow/text_stream.h"

namespace {

// Random bytes: every value from 0 to 255, so every value text length occurs.
std::string random_bytes(std::size_t n) {
  std::mt19937 rng(1);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Indented markup lines ending in CR LF, 0 to 20 blanks before each, as a page
// written by hand looks.
std::string markup_lines(std::size_t n) {
  static const char* const lines[] = {
      "<div class=\"status\">", "<span>uptime 3 days</span>", "</div>",
      "<td>gateway address</td>", "<li>firmware version</li>", "<p>power level report</p>",
  };
  std::mt19937 rng(2);
  std::string s;
  while (s.size() < n) {
    s.append(rng() % 21, ' ');
    s += lines[rng() % 6];
    s += "\r\n";
  }
  s.resize(n);
  return s;
}

const std::string euro = "\xE2\x82\xAC";

// A parts file of six sections of about 300 bytes each.
std::string parts_text() {
  std::string s;
  for (const char* name : {"meta", "header", "nav", "sidebar", "footer", "script"}) {
    s += std::string("<!-- ") + name + "\r\n";
    s += markup_lines(300);
    s += "\r\n-->\r\n";
  }
  return s;
}

// A page of about 4 KB that includes two sections of the parts file.
std::string page_text() {
  return "<!DOCTYPE html>\r\n<html>\r\n  " + euro + "(g:parts.html:header)\r\n<body>\r\n" +
         markup_lines(4000) + "\r\n  " + euro + "(g:parts.html:footer)\r\n</body>\r\n</html>\r\n";
}

// A directory that holds parts.html, the include file of the page; removed at exit.
struct parts_directory {
  std::string path;
  parts_directory() {
    char pattern[] = "/tmp/pagestow-micro.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary directory");
    path = pattern;
    std::FILE* f = std::fopen((path + "/parts.html").c_str(), "wb");
    const std::string parts = parts_text();
    if (!f || std::fwrite(parts.data(), 1, parts.size(), f) != parts.size() || std::fclose(f) != 0)
      throw std::runtime_error("cannot write parts.html");
  }
  ~parts_directory() {
    std::remove((path + "/parts.html").c_str());
    rmdir(path.c_str());
  }
};

[[noreturn]] void throw_on_failure() { throw std::runtime_error("the stage failed"); }

// The value list of one resource written to /dev/null; the path decides whether
// the resource is compacted.
void values(benchmark::State& state, const std::string& content, const char* path) {
  std::FILE* null = std::fopen("/dev/null", "wb");
  run_failure failure;
  output_stream out;
  open_stream(out, null, "/dev/null", failure);
  file_entry entry{path, std::string_view("page_servlet"), std::nullopt, std::nullopt};
  run_settings s;
  std::string bytes = content;
  for (auto _ : state) {
    // Compaction works in place: each round starts from the content read.
    std::memcpy(&bytes[0], content.data(), content.size());
    resource_in_hand r{0, &entry, path, reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), false, false};
    compact_resource(r);
    emit_resource(out, r, s);
    flush_output(out);
  }
  std::fclose(null);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void BM_values_binary(benchmark::State& state) {
  values(state, random_bytes(1 << 20), "random.bin");
}
BENCHMARK(BM_values_binary);

void BM_values_compacted(benchmark::State& state) {
  values(state, markup_lines(1 << 20), "page.html");
}
BENCHMARK(BM_values_compacted);

// The expanding read of one in-memory stream into the run's content buffer,
// the way the driver reads an expandable resource.
void expanded(benchmark::State& state, std::string content) {
  parts_directory dir;
  run_state run;
  run.settings.input_dir = std::string_view(dir.path);
  run.current.current_path = "page.html";
  run.failure.fatal_hook = throw_on_failure;
  unsigned char* buffer = run.content.get();
  std::size_t placed = 0;
  try {
    for (auto _ : state) {
      std::FILE* f = fmemopen(content.data(), content.size(), "rb");
      placed = read_expanded(run, buffer, 1, content_capacity, f);
      std::fclose(f);
      benchmark::DoNotOptimize(buffer[0]);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["placed"] = static_cast<double>(placed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void BM_read_expanded_page(benchmark::State& state) { expanded(state, page_text()); }
BENCHMARK(BM_read_expanded_page);

void BM_read_expanded_plain(benchmark::State& state) { expanded(state, markup_lines(1 << 20)); }
BENCHMARK(BM_read_expanded_plain);

// The scan of 1 MB of section comments (the parts file repeated, line ends as
// read in text mode) for one of its six section names.
void BM_scan_sections(benchmark::State& state) {
  std::string include;
  const std::string parts = parts_text();
  while (include.size() < (1 << 20)) include += parts;
  for (std::size_t p = 0; (p = include.find("\r\n", p)) != std::string::npos;) include.erase(p, 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(include.data());
  std::size_t copied = 0;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[content_capacity]);
  for (auto _ : state) {
    unsigned char* cursor = buffer.get();
    scan_sections(bytes, include.size(), "footer", cursor, buffer.get() + content_capacity);
    copied = static_cast<std::size_t>(cursor - buffer.get());
    benchmark::DoNotOptimize(buffer[0]);
  }
  state.counters["copied"] = static_cast<double>(copied);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * include.size()));
}
BENCHMARK(BM_scan_sections);

// The text read of 1 MB of an include file with CR LF line ends.
void BM_read_text_stream(benchmark::State& state) {
  std::string include;
  const std::string parts = parts_text();
  while (include.size() < (1 << 20)) include += parts;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[include_capacity]);
  for (auto _ : state) {
    std::FILE* f = fmemopen(include.data(), include.size(), "rb");
    bool too_large = false;
    std::size_t n = read_text_stream(f, buffer.get(), include_capacity, too_large);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * include.size()));
}
BENCHMARK(BM_read_text_stream);

}  // namespace

BENCHMARK_MAIN();

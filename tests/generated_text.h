// Generated text in memory: an output stream that writes there, and a whole
// generated source as the emitter writes it, for the tests of the emitter and
// of what reads generated sources back.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pagestow/compaction.h"
#include "pagestow/emit.h"
#include "pagestow/failure.h"

// An output stream that writes into memory.
class memory_output {
 public:
  explicit memory_output(std::string_view output_path = "memory.cpp") {
    file_ = open_memstream(&data_, &size_);
    if (!file_) std::abort();
    open_stream(out, file_, output_path, failure_);
  }
  ~memory_output() {
    std::fclose(file_);
    std::free(data_);
  }
  memory_output(const memory_output&) = delete;
  memory_output& operator=(const memory_output&) = delete;

  // Everything written so far.
  std::string bytes() {
    flush_output(out);
    return std::string(data_, size_);
  }

  output_stream out;

 private:
  run_failure failure_;
  std::FILE* file_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

struct emitted_resource {
  std::string name;
  std::string content;
  text servlet, file_flags, servlet_flags;
  bool compressed = true;  // written byte for byte, never compacted
};

inline std::string generate(const std::vector<emitted_resource>& resources, const run_settings& s) {
  memory_output m(s.output_path);
  write_header(m.out, s.output_path, s.include_header);
  for (std::size_t k = 0; k < resources.size(); ++k) {
    const emitted_resource& r = resources[k];
    file_entry e{r.name, r.servlet, r.file_flags, r.servlet_flags};
    std::string content = r.content;
    resource_in_hand in_hand{k, &e, r.name, reinterpret_cast<unsigned char*>(content.data()), content.size(),
                             false, false};
    if (!r.compressed) compact_resource(in_hand);
    emit_resource(m.out, in_hand, s);
  }
  write_footer(m.out, s.output_path);
  return m.bytes();
}

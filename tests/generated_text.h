// A whole generated source as the emitter writes it, for the tests of what
// reads generated sources back.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pagestow/emit.h"
#include "pagestow/failure.h"

struct emitted_resource {
  std::string name;
  std::string content;
  text servlet, file_flags, servlet_flags;
  bool compressed = true;  // written byte for byte, never compacted
};

inline std::string generate(const std::vector<emitted_resource>& resources, const run_settings& s) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  if (!file) std::abort();
  {
    run_failure failure;
    output_stream out;
    open_stream(out, file, s.output_path, failure);
    write_header(out, s.output_path, s.include_header);
    for (std::size_t k = 0; k < resources.size(); ++k) {
      const emitted_resource& r = resources[k];
      file_entry e{r.name, r.servlet, r.file_flags, r.servlet_flags};
      std::string content = r.content;
      emit_resource(out,
                    {k, &e, r.name, reinterpret_cast<unsigned char*>(content.data()), content.size(),
                     false, r.compressed},
                    s);
    }
    write_footer(out, s.output_path);
    flush_output(out);
  }
  std::fclose(file);
  std::string source(data, size);
  std::free(data);
  return source;
}

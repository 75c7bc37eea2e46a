#include "pagestow/output_stream.h"

#include <cstring>

#include "pagestow/failure.h"

void write_error(const output_stream& out) {
  print(*out.failure, "outfile %.*s write error, exit", static_cast<int>(out.path.size()), out.path.data());
  fatal_exit(*out.failure);
}

void open_stream(output_stream& out, std::FILE* file, std::string_view path, run_failure& failure) {
  out.file = file;
  out.failure = &failure;
  out.path = path;
  if (!out.buffer) out.buffer.reset(new char[output_buffer_size]);
  out.used = 0;
}

void put(output_stream& out, std::string_view bytes) {
  // Exactly 1048576 bytes still fit the buffer; a larger piece bypasses it, after reserve has
  // written out the earlier bytes so that the order holds.
  if (bytes.size() > output_buffer_size) {
    reserve(out, output_buffer_size);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) write_error(out);
    return;
  }
  char* p = reserve(out, bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  out.used += bytes.size();
}

void flush_output(output_stream& out) {
  if (out.used && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
    write_error(out);
  out.used = 0;
  if (std::fflush(out.file) != 0) write_error(out);
}

void close_stream(output_stream& out) {
  flush_output(out);
  std::FILE* f = out.file;
  // Cleared before fclose, which ends the stream even when it reports an error.
  out.file = nullptr;
  if (std::fclose(f) != 0) write_error(out);
}

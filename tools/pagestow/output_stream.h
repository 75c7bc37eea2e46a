// The one output stream, checked: everything is written through a large
// buffer, and a failed write ends the run with the write-error message.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

struct run_failure;

struct output_stream {
  std::FILE* file = nullptr;
  std::string_view path;  // named in the write-error message
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  run_failure* failure = nullptr;  // where a write error ends the run
};

constexpr std::size_t output_buffer_size = 1 << 20;

void open_stream(output_stream& out, std::FILE* file, std::string_view path, run_failure& failure);
void put(output_stream& out, std::string_view bytes);
// Writes what the buffer holds and flushes the file.
void flush_output(output_stream& out);
// Flushes and closes the file.
void close_stream(output_stream& out);

// Prints the write-error message and ends the run.
[[noreturn]] void write_error(const output_stream& out);

// Makes room for at least n bytes in the buffer, for a writer that fills it
// itself (and then adds what it wrote to used).
inline char* reserve(output_stream& out, std::size_t n) {
  if (output_buffer_size - out.used < n) {
    if (out.used && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
      write_error(out);
    out.used = 0;
  }
  return out.buffer.get() + out.used;
}

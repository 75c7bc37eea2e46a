// The generated source: header, one array and declaration per resource, footer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pagestow/command_line.h"

// The one output stream. Everything is written through a large buffer; a failed
// write ends the run with the write-error message.
struct output_stream {
  std::FILE* file = nullptr;
  std::string_view path;  // named in the write-error message
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
};

constexpr std::size_t output_buffer_size = 1 << 20;

void open_stream(output_stream& out, std::FILE* file, std::string_view path);
void put(output_stream& out, std::string_view bytes);
// Writes what the buffer holds and flushes the file.
void flush_output(output_stream& out);
// Flushes and closes the file.
void close_stream(output_stream& out);

void write_header(output_stream& out, std::string_view output_path, text include_header);
void emit_resource(output_stream& out, std::size_t k, const file_entry& entry,
                   const unsigned char* content, std::size_t content_length,
                   bool metadata_removed, bool content_compressed,
                   std::string_view current_path, const run_settings& s);
void write_footer(output_stream& out, std::string_view output_path);

bool is_markup(std::string_view current_path);
std::string resource_name(std::string_view name, bool keep_path);
std::string resource_url(std::string_view name, const run_settings& s);

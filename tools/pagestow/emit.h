// The generated source: header, one array and declaration per resource, footer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "pagestow/command_line.h"
#include "pagestow/output_stream.h"

void write_header(output_stream& out, std::string_view output_path, text include_header);
void emit_resource(output_stream& out, std::size_t k, const file_entry& entry,
                   const unsigned char* content, std::size_t content_length,
                   bool metadata_removed, bool content_compressed,
                   std::string_view current_path, const run_settings& s);
void write_footer(output_stream& out, std::string_view output_path);

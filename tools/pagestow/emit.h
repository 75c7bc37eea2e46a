// The generated source: header, one array and declaration per resource, footer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "pagestow/command_line.h"
#include "pagestow/output_stream.h"
#include "pagestow/resource.h"

void write_header(output_stream& out, std::string_view output_path, text include_header);
// The array and the declaration of one resource.
void emit_resource(output_stream& out, const resource_in_hand& r, const run_settings& s);
void write_footer(output_stream& out, std::string_view output_path);

// The include file of a directive: opened, read as text and scanned for its
// section.
#pragma once
#include <string_view>

struct run_state;

// Opens the directive's file under the run's input directory, reads it as a
// text stream and copies what the comments of section give to cursor, never at
// or past bound. A file that cannot be opened or read ends the run.
void extract_section(run_state& run, unsigned char*& cursor, unsigned char* bound, std::string_view command,
                     std::string_view file, std::string_view section);

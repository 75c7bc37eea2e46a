// Section extraction: copies the matching section comments of an include file.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string_view>

constexpr std::size_t include_capacity = 10'000'000;
extern unsigned char include_buffer[];

// Opens the directive's file, reads it as a text stream and copies the bodies of
// the comments whose names match section to cursor, never at or past bound.
void extract_section(unsigned char*& cursor, unsigned char* bound, std::string_view command,
                     std::string_view file, std::string_view section);

// The scan over bytes already read. Exposed for tests.
void scan_sections(const unsigned char* bytes, std::size_t count, std::string_view section,
                   unsigned char*& cursor, unsigned char* bound);

// Reads a stream as text: CR LF becomes LF and a byte 0x1A ends the text.
// Returns the bytes placed; sets too_large when the text exceeds capacity.
std::size_t read_text_stream(std::FILE* stream, unsigned char* destination, std::size_t capacity,
                             bool& too_large);

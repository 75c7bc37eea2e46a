// An include file's stream read as text.
#pragma once
#include <cstddef>
#include <cstdio>

// Reads a stream as text: CR LF becomes LF and a byte 0x1A ends the text.
// Returns the bytes placed; sets too_large when the text exceeds capacity.
std::size_t read_text_stream(std::FILE* stream, unsigned char* destination, std::size_t capacity,
                             bool& too_large);

// The expanding read: include directives replaced by sections of other files.
#pragma once
#include <cstddef>
#include <cstdio>

struct run_state;

// Reads the stream of the run's current resource once and writes it to destination with every directive
// carried out. Returns the bytes placed, or the capacity (element_size *
// element_count) when the expanded text reaches it or the stream holds more.
// Returns 0 without scanning after a read error; the caller tests the stream.
std::size_t read_expanded(run_state& run, unsigned char* destination, std::size_t element_size,
                          std::size_t element_count, std::FILE* stream);

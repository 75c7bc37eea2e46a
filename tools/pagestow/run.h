// The run driver: the per-resource pipeline in command-line order.
#pragma once
#include <cstddef>

void process_entry(std::size_t k);

// The whole run; returns the exit status 0 (every failure ends in fatal_exit).
int run(int argc, const char* const* argv);

// The run driver: each resource read in command-line order, and handed to the
// pipeline for compression and emission in its turn.
#pragma once
#include <cstddef>
#include <string_view>

#include "run_state.h"

bool is_expandable(std::string_view name);
void process_entry(std::size_t k);

// The whole run; returns the exit status 0 (every failure ends in fatal_exit).
int run(int argc, const char* const* argv);

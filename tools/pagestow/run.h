// The run driver: each resource read in command-line order, and handed to the
// pipeline for compression and emission in its turn.
#pragma once
#include <cstddef>

struct run_state;

// Reads row k of the run's file table into the content buffer, takes its
// metadata comment, and hands it to the pipeline.
void process_entry(run_state& run, std::size_t k);

// The whole run; returns the exit status 0 (every failure ends in fatal_exit).
int run_tool(int argc, const char* const* argv);

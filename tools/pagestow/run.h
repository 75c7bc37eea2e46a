// The run driver: each resource read in command-line order, its metadata
// comment taken, compacted when it is not compressed, and handed to the gzip
// queue for compression or emission in its turn.
#pragma once
#include <cstddef>

struct run_state;

// Reads row k of the run's file table into the content buffer, takes its
// metadata comment, compacts it when it is not compressed, and hands it to the
// gzip queue.
void process_entry(run_state& run, std::size_t k);

// The whole run; returns the exit status 0 (every failure ends in fatal_exit).
int run_tool(int argc, const char* const* argv);

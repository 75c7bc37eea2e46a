// The output file: written beside its path and moved onto it only when
// complete, so that no run leaves a partial source where the build looks.
#pragma once
#include <cstdio>
#include <string>

#include "emit.h"

// Refuses an output that is one of the resources, makes sure the output can be
// created, and opens the stream the emitter writes. Every failure ends the run.
void open_output(output_stream& out);
// Flushes and closes the stream and puts the file in place at the output path.
void commit_output(output_stream& out);

// Whether path names the file that the output replaces, also while the output
// does not exist yet.
bool is_output_path(const std::string& path);

// Ends the run when an input file just opened is the file at the output path.
void refuse_output_as_input(std::FILE* input);

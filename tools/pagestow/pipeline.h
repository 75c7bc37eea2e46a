// The order of the run's resources while the gzip commands of several run at
// once. A resource is read, and its compression started, as soon as its turn
// comes; it is emitted, and its lines and messages printed, only when every
// resource before it has been. Standard output, the output file and the files
// that a failure leaves are those of a run that takes one resource at a time:
// a failure waits for the resources before it, and ends those after it as if
// they had never begun.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "emit.h"

// Before the first resource: the stream that resources are emitted to.
void start_pipeline(output_stream& out);
// Resource k is about to be read: its messages are held while an earlier
// resource is still waiting.
void begin_resource(std::size_t k);
// Resource k, read into content_buffer, goes through the compression stage:
// its temporary file is written now, and its command runs while later
// resources are read.
void compress_in_turn(const file_entry& entry, std::size_t length, bool metadata_removed);
// Resource k, read into content_buffer, is emitted as it is: now, or, while
// earlier resources wait, from a copy (within a bound on the bytes held).
void emit_in_turn(const file_entry& entry, std::size_t length, bool metadata_removed);
// Every resource still waiting, in order.
void finish_pipeline();

// An input file just opened that is a file of a compression still in flight
// would not exist yet in a run of one resource at a time: the resources before
// are finished first and the path opened again. Otherwise returns input.
std::FILE* reopen_after_earlier(std::FILE* input, const std::string& path);

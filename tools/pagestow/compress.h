// The compression stage: the resource's content replaced by gzip's output.
#pragma once
#include <cstddef>

#include "pagestow/command_line.h"

// Compresses content_buffer through the external gzip. Returns the new length;
// sets content_compressed and clears metadata_removed.
std::size_t compress_resource(const file_entry& entry, std::size_t content_length);

// The compression stage: the resource's content replaced by gzip's output.
#pragma once
#include <cstddef>

#include "pagestow/run_state.h"

// Replaces the resource's content by its compression through the external
// gzip: sets content_length and content_compressed, clears metadata_removed.
void compress_resource(resource_in_hand& r);

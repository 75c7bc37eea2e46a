// The hazard of a metadata comment that the run does not read.
#pragma once
#include <vector>

#include "helperlib/hazards.h"

// A metadata comment that the run never reads: the command line gives the
// resource its servlet and -f is not given, so the comment that pagestow would
// otherwise take from the first 1000 bytes (of the bytes as expanded, for an
// expandable resource) ships in the bytes. Warned at the comment's line, or at
// the directive whose section holds it.
void scan_unread_metadata(const scanned_file& in, site_scan& site, std::vector<hazard>& out);

// The warnings of a run as the manifest and the review hold them, and which of
// them are new against a base build's.
#pragma once
#include <string>
#include <vector>

#include "helperlib/hazards.h"
#include "pagestow-check/manifest.h"
#include "pagestow-check/report.h"

// The hazards that are shown (not ignored), each with the URL of the resource
// whose file it is about, or else of the first resource that reads the file as
// an include file (paths as include_path makes them of input_dir); rows and
// paths in file-table order, paths where pagestow read each row's file.
std::vector<manifest_warning> listed_warnings(const std::vector<hazard>& hazards, const std::vector<resource_row>& rows,
                                              const std::vector<std::string>& paths,
                                              const std::optional<std::string>& input_dir);

// What makes two warnings one across builds: the kind, the file and the
// message with every run of digits made one '#', so that lines added above it
// (which move its line, and the places and byte counts its message names) do
// not make it another.
std::string warning_identity(const manifest_warning& w);

// For each warning of now, whether it is new: more warnings of its identity
// than base holds (the later ones of an identity count as the new ones).
std::vector<bool> new_warnings(const std::vector<manifest_warning>& now, const std::vector<manifest_warning>& base);

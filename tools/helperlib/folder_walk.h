// The files of a folder, as a preview or a check of the whole folder embeds
// them: every file below it, sorted, without hidden files and the files that
// editors leave beside the ones they edit.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct folder_files {
  // Names relative to the folder, '/' between folders, sorted by their bytes
  // (the same order on every machine).
  std::vector<std::string> names;
  // Symbolic links left out: they lead out of the folder, nowhere, or back
  // into a folder that holds them.
  std::vector<std::string> links_left_out;
  std::string error;  // the folder could not be read: the message
};

// Whether a file or folder of this name is left out: hidden (".name"), an
// editor's backup ("name~", "name.bak", "#name#") or swap file ("name.swp",
// "name.swo", "name.swx").
bool left_out_name(std::string_view name);

// Links inside a folder can reach its files along many paths: a walk stops
// with an error past this many files.
constexpr std::size_t max_walked_files = 10000;

// Every regular file below dir. A symbolic link is followed while its target
// lies inside dir.
folder_files walk_folder(const std::string& dir);

// The files of a folder, as a preview or a check of the whole folder embeds
// them: every file below it, sorted, without hidden files and the files that
// editors leave beside the ones they edit.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A symbolic link that the walk leaves out, and why.
struct left_out_link {
  std::string path;    // relative to the folder, as names are
  std::string target;  // what the link holds
  std::string why;     // "it leads outside the folder", ...
  bool operator==(const left_out_link& other) const {
    return path == other.path && target == other.target && why == other.why;
  }
};

struct folder_files {
  // Names relative to the folder, '/' between folders, sorted by their bytes
  // (the same order on every machine).
  std::vector<std::string> names;
  // Symbolic links left out, sorted by path: they lead out of the folder,
  // nowhere, or back into a folder that holds them.
  std::vector<left_out_link> links_left_out;
  // The folders read, as names relative to the folder ("" for itself, last):
  // a file added to one of them changes it.
  std::vector<std::string> folders;
  std::string error;  // the folder could not be read: the message
};

// Whether a file or folder of this name is left out: hidden (".name"), an
// editor's backup ("name~", "name.bak", "#name#") or swap file ("name.swp",
// "name.swo", "name.swx").
bool left_out_name(std::string_view name);

// Links inside a folder can reach its files along many paths: a walk stops
// with an error past this many files, or this many folders, counted as they
// are reached; and a chain of links that leads ever deeper, past this many
// folders below dir.
constexpr std::size_t max_walked_files = 10000;
constexpr std::size_t max_walked_depth = 100;

// Every regular file below dir. A symbolic link is followed while its target
// lies inside dir. The walk keeps its own list of the folders it is in, so no
// folder, however deep, can exhaust the program's stack.
folder_files walk_folder(const std::string& dir);

// A whole folder served ("pagestow-serve DIR"): walked again when one of its
// folders changes, so that a file added, removed or renamed counts at once.
#pragma once
#include <string>
#include <vector>

#include "helperlib/folder_command.h"
#include "helperlib/invocation.h"
#include "pagestow-serve/watch.h"

// The folder's command as given, and what the first walk made of it.
struct folder_source {
  std::vector<std::string> given;  // DIR [-- pagestow's options]; empty: no folder
  folder_selection selection;      // --rules and --exclude
  std::string work_dir;            // where the runs write
  folder_command walked;           // the first walk's
  std::vector<std::string> arguments;  // pagestow's arguments from it
  // --ignore and --device-url as given, which the rules file's lines follow.
  std::vector<ignore_rule> given_ignores;
  std::vector<std::string> given_device_urls;
};

// What a look at the folder found.
struct folder_look {
  // The files, their rules, the warnings ignored, the device's URLs or the
  // walk's error differ from the last walk's.
  bool changed = false;
  std::string error;     // the walk's message, or empty
  // When changed without an error: the run's new call, and the warnings
  // ignored and the device's URLs, the command line's and the rules file's.
  invocation call;
  std::vector<ignore_rule> ignores;
  std::vector<std::string> device_urls;
};

class live_folder {
 public:
  explicit live_folder(const folder_source& source);

  // Walks the folder again (and reads the rules file) when one of its
  // folders (or the rules file) changed, while a walk failed, and while one of them changed too recently
  // for its time to tell a later change.
  folder_look look();

  // The folders to watch: the folder and every folder below it the walk read.
  const std::vector<std::string>& folders() const { return folders_; }
  // The rules file (--rules), which may lie outside the folders; or empty.
  const std::string& rules_file() const { return source_.selection.rules_file; }
  // The last walk's error, or empty.
  const std::string& error() const { return error_; }

 private:
  void record_states();

  folder_source source_;
  std::vector<std::string> arguments_;  // pagestow's, from the last walk that succeeded
  std::vector<std::string> rules_;
  std::vector<left_out_link> links_left_out_;  // told of already
  std::vector<ignore_rule> ignores_;  // the last walk's, with the command line's
  std::vector<std::string> device_urls_;
  std::string error_;
  std::vector<std::string> folders_;
  std::vector<file_state> states_;  // of folders_, then of the rules file
};

#include "pagestow-serve/live_folder.h"

#include "helperlib/folder_walk.h"
#include "helperlib/ignored_warnings.h"

namespace {

// The paths of the folders a walk read below dir.
std::vector<std::string> folder_paths(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(name.empty() ? dir : dir + "/" + name);
  // A folder that is gone is watched for when it comes back.
  if (paths.empty()) paths.push_back(dir);
  return paths;
}

}  // namespace

live_folder::live_folder(const folder_source& source)
    : source_(source),
      arguments_(source.arguments),
      rules_(source.walked.rules),
      links_left_out_(source.walked.links_left_out),
      ignores_(source.given_ignores),
      device_urls_(source.given_device_urls) {
  add_rules_lines(source_.walked, ignores_, device_urls_);
  folders_ = folder_paths(source_.walked.dir, source_.walked.folders);
  record_states();
}

void live_folder::record_states() {
  std::vector<std::string> paths = folders_;
  if (!source_.selection.rules_file.empty()) paths.push_back(source_.selection.rules_file);
  states_ = take_states(paths);
}

folder_look live_folder::look() {
  folder_look result;
  // A folder changed within the tick of the file system's clock may change
  // again without a later time: it is walked until it has been still long enough.
  bool walk = !error_.empty();
  for (const file_state& s : states_) walk = walk || s.recent;
  if (!walk && !any_changed(states_)) return result;

  std::vector<std::string> arguments = source_.given;
  folder_command walked;
  std::string error = expand_folder(arguments, false, source_.selection, walked);
  if (!walked.used) {
    // The folder is gone, or a file took its place.
    error = walk_folder(source_.walked.dir).error;
    if (error.empty()) error = "the folder " + source_.walked.dir + " is no longer a folder";
  }
  std::vector<ignore_rule> ignores = source_.given_ignores;
  std::vector<std::string> device_urls = source_.given_device_urls;
  add_rules_lines(walked, ignores, device_urls);
  if (error.empty()) error = unknown_ignore_kind(ignores);
  folders_ = folder_paths(source_.walked.dir, walked.folders);
  record_states();
  if (error.empty()) {
    report_links_left_out("pagestow-serve", walked, links_left_out_);
    links_left_out_ = walked.links_left_out;
  }

  result.error = error;
  if (!error.empty()) {
    result.changed = error != error_;
    error_ = error;
    return result;
  }
  result.changed = !error_.empty() || arguments != arguments_ || walked.rules != rules_ || ignores != ignores_ ||
                   device_urls != device_urls_;
  error_.clear();
  if (!result.changed) return result;
  arguments_ = arguments;
  rules_ = walked.rules;
  ignores_ = ignores;
  device_urls_ = device_urls;
  result.call = make_invocation(arguments, source_.work_dir);
  mark_rules(result.call, walked);
  result.ignores = std::move(ignores);
  result.device_urls = std::move(device_urls);
  return result;
}

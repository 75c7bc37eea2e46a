// One run of pagestow and what a preview serves from it: the resources by
// request path, or the failure, the hazards and the files to watch.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helperlib/failure_place.h"
#include "helperlib/generated_reader.h"
#include "helperlib/hazards.h"
#include "helperlib/folder_rules.h"
#include "helperlib/invocation.h"
#include "helperlib/os_processes.h"
#include "helperlib/private_dir.h"
#include "pagestow-serve/live_folder.h"
#include "pagestow-serve/watch.h"

struct served_resource {
  std::string request_path;  // the URL, with a '/' in front when it has none
  std::string name;          // the file argument's name
  std::string rule;          // for a file of a folder: the rule that gave its servlet and flags
  std::string source_path;   // where pagestow read it
  std::optional<std::uintmax_t> source_size;
  generated_resource generated;
  bool gzip = false;         // the flags hold GZIP: the bytes are gzip data
  // Include files its directives read, once each: relative to the site
  // folder (-d) when they lie in it, else as pagestow opened them.
  std::vector<std::string> includes;
  // The same include files as pagestow opened them: a change of one of them,
  // or of source_path, changes this resource.
  std::vector<std::string> read_paths;
};

// The hazards of a site, found when first asked for: finding them reads the
// pages again, which the answer to an edit need not wait for.
class site_hazards {
 public:
  site_hazards() = default;
  // A copy holds what the original found: its finder may look at the original.
  site_hazards(const site_hazards& other) : found_(other.list()), failure_(other.failure()), done_(true) {}
  // The hazards as they are, found already.
  site_hazards& operator=(std::vector<hazard> found) {
    std::lock_guard<std::mutex> lock(mutex_);
    found_ = std::move(found);
    find_ = nullptr;
    done_ = true;
    return *this;
  }
  void find_with(std::function<std::vector<hazard>()> find) {
    std::lock_guard<std::mutex> lock(mutex_);
    find_ = std::move(find);
    done_ = false;
  }
  // Found once; the list does not change after. A finder that fails with an
  // exception leaves one warning that says so (the overview shows it, and the
  // server goes on), and failure() its reason.
  const std::vector<hazard>& list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!done_ && find_) {
      try {
        found_ = find_();
      } catch (const std::exception& e) {
        failed(e.what());
      } catch (...) {
        failed("an unknown exception");
      }
    }
    done_ = true;
    return found_;
  }
  // Why the warnings could not be found, or the empty text.
  const std::string& failure() const {
    list();
    return failure_;
  }
  operator const std::vector<hazard>&() const { return list(); }
  bool empty() const { return list().empty(); }
  std::size_t size() const { return list().size(); }
  std::vector<hazard>::const_iterator begin() const { return list().begin(); }
  std::vector<hazard>::const_iterator end() const { return list().end(); }

 private:
  void failed(const std::string& why) const {
    failure_ = why;
    hazard h;
    h.file = "pagestow-serve";
    h.what = "the warnings could not be found: " + why;
    found_ = {h};
  }
  std::function<std::vector<hazard>()> find_;
  mutable std::mutex mutex_;
  mutable std::vector<hazard> found_;
  mutable std::string failure_;
  mutable bool done_ = false;
};

struct site {
  bool ok = false;
  // The run: pagestow's whole output and how it ended.
  std::string output;
  bool started = false;
  int exit_status = -1;
  int signal = 0;
  std::string reader_error;  // the generated source could not be read back
  std::string stop_reason;   // why the run was ended or not started: its time limit, ...
  bool framed = false;
  // Where a failed run failed, with the lines around a directive's line.
  failure_place failure;
  std::vector<numbered_line> failure_context;
  std::string failure_reason;  // what the file system tells about it, or empty

  std::vector<served_resource> resources;
  std::map<std::string, std::size_t> by_path;  // the first of two with one path wins
  site_hazards hazards;
  std::uintmax_t flash_bytes = 0;  // every array, the placeholder of an empty one included

  std::vector<file_state> watched;  // resources and include files, as before the run
  std::uint64_t generation = 0;
  // The latest generation that an open page must be loaded again for: one
  // that changed more than stylesheets keeps its own number.
  std::uint64_t page_generation = 0;

  // How the site came about: one run on every resource, or runs on some of
  // them over an earlier site (the names of the last run's, in their order).
  bool whole = true;
  std::vector<std::string> ran;
  std::int64_t run_nanoseconds = 0;  // the last run, reading back included
};

struct site_settings {
  std::string pagestow;  // the program
  invocation call;
  run_control control;             // the stop and the time limit of every run
  private_dir* scratch = nullptr;  // where the runs write, checked before each
  std::shared_ptr<const folder_source> folder;  // a whole folder: walked again as it changes
  std::vector<ignore_rule> ignores;  // --ignore and the rules file's ignore lines
  std::vector<std::string> device_urls;  // globs of URLs the device serves itself, which pages may load
};

// Runs pagestow once and reads back what it wrote.
std::shared_ptr<site> build_site(const site_settings& s, std::uint64_t generation);

// One line on how the run ended: "exit status 1", "ended by signal 9", ...
std::string run_status_text(const site& s);

// The hazards of the site's resources, by the checks that pagestow-check
// makes, when they are first asked for; those the setup ignores marked so.
void find_site_hazards(site& s, const site_settings& setup);

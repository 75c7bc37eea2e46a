// One run of pagestow and what a preview serves from it: the resources by
// request path, or the failure, the hazards and the files to watch.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helperlib/failure_place.h"
#include "helperlib/generated_reader.h"
#include "helperlib/hazards.h"
#include "helperlib/invocation.h"
#include "helperlib/os_processes.h"
#include "helperlib/private_dir.h"
#include "pagestow-serve/watch.h"

struct served_resource {
  std::string request_path;  // the URL, with a '/' in front when it has none
  std::string name;          // the file argument's name
  std::string source_path;   // where pagestow read it
  std::optional<std::uintmax_t> source_size;
  generated_resource generated;
  bool gzip = false;         // the flags hold GZIP: the bytes are gzip data
  // Include files its directives read, once each: relative to the site
  // folder (-d) when they lie in it, else as pagestow opened them.
  std::vector<std::string> includes;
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

  std::vector<served_resource> resources;
  std::map<std::string, std::size_t> by_path;  // the first of two with one path wins
  std::vector<hazard> hazards;
  std::uintmax_t flash_bytes = 0;  // every array, the placeholder of an empty one included

  std::vector<file_state> watched;  // resources and include files, as before the run
  std::uint64_t generation = 0;
};

struct site_settings {
  std::string pagestow;  // the program
  invocation call;
  run_control control;             // the stop and the time limit of every run
  private_dir* scratch = nullptr;  // where the runs write, checked before each
};

// Runs pagestow once and reads back what it wrote.
std::shared_ptr<site> build_site(const site_settings& s, std::uint64_t generation);

// One line on how the run ended: "exit status 1", "ended by signal 9", ...
std::string run_status_text(const site& s);

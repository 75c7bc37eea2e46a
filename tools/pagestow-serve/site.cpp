#include "pagestow-serve/site.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "pagestow/rules.h"
#include "helperlib/failure_reason.h"
#include "helperlib/ignored_warnings.h"
#include "helperlib/file_bytes.h"
#include "helperlib/run_log.h"
#include "helperlib/stowed.h"
#include "helperlib/os_processes.h"
#include "helperlib/request_path.h"
#include "pagestow-serve/os_watch_and_listen.h"

void find_site_hazards(site& s, const site_settings& setup) {
  // The hazards belong to the site: it outlives them.
  s.hazards.find_with([&s, entries = setup.call.entries,
                       options = hazard_options{setup.call.input_dir, setup.device_urls}, ignores = setup.ignores] {
    std::vector<checked_resource> checked;
    for (std::size_t k = 0; k < s.resources.size(); ++k)
      checked.push_back(resource_to_check(entries[k], s.resources[k].generated));
    std::vector<hazard> found = find_hazards(checked, options);
    mark_ignored(found, ignores, options.input_dir);
    return found;
  });
}

namespace {

// An include file's path as the overview shows it: relative to the site folder
// (-d) when it lies in it. Without -d it is the directive's file as written,
// relative to the folder pagestow runs in already.
std::string shown_include(const invocation& call, const std::string& path) {
  if (!call.input_dir) return path;
  std::filesystem::path shown = std::filesystem::path(path).lexically_relative(*call.input_dir);
  if (shown.empty() || *shown.begin() == "..") return path;
  return shown.generic_string();
}

// The argument, the page and the directive's line where the run failed.
void place_failure(site& s, const invocation& call) {
  s.failure = find_failure(s.output, call);
  if (s.failure.kind != failure_kind::unknown_command && s.failure.kind != failure_kind::include_failure) return;
  std::string page;
  if (!read_file(s.failure.file, page)) return;
  place_directive(s.failure, page, call);
  if (s.failure.line) s.failure_context = lines_around(page, s.failure.line, 3);
}

}  // namespace

std::shared_ptr<site> build_site(const site_settings& setup, std::uint64_t generation) {
  const std::int64_t started = time_now();
  auto s = std::make_shared<site>();
  s->generation = generation;
  s->page_generation = generation;
  s->framed = setup.call.framed;
  const invocation& call = setup.call;

  // The files are looked at before the run: an edit during the run is a change.
  // The program is watched too: one put back or rebuilt is run again.
  std::vector<std::string> paths;
  for (const invocation_entry& e : call.entries) paths.push_back(e.path);
  paths.push_back(setup.pagestow);

  // The directory the output goes to, made again when something removed it,
  // and never written through a link put in its place.
  if (setup.scratch) s->stop_reason = setup.scratch->ready(std::filesystem::path(call.temp_dir).filename().string());
  std::vector<file_state> before = take_states(paths);
  if (!s->stop_reason.empty()) {
    s->watched = std::move(before);
    return s;
  }

  std::remove(setup.call.output_path.c_str());
  process_result run = run_program(setup.pagestow, call.arguments, setup.control);
  if (run.timed_out) s->stop_reason = timeout_text(run.output, call, setup.control.timeout_seconds);
  s->output = run.output;
  s->started = run.started;
  s->exit_status = run.exit_status;
  s->signal = run.signal;

  // The include files read, per resource; they are watched too.
  std::vector<std::vector<std::string>> groups = includes_by_resource(run.output);
  std::vector<std::string> include_paths;
  std::set<std::string> seen;
  for (const auto& group : groups)
    for (const std::string& file : group) {
      std::string path = include_path(call.input_dir, file);
      if (seen.insert(path).second) include_paths.push_back(path);
    }
  s->watched = std::move(before);
  std::vector<file_state> included = take_states(include_paths);
  s->watched.insert(s->watched.end(), included.begin(), included.end());
  if (!run.started || run.signal != 0 || run.exit_status != 0) {
    if (run.started && !run.timed_out && !run.stopped && call.quiet_arguments != call.arguments) {
      process_result quiet = run_program(setup.pagestow, call.quiet_arguments, setup.control);
      if (quiet.started && (quiet.exit_status != 0 || quiet.signal != 0)) {
        s->output = quiet.output;
        s->exit_status = quiet.exit_status;
        s->signal = quiet.signal;
      }
    }
    if (run.started && !run.timed_out) place_failure(*s, call);
    if (run.started && !run.timed_out) s->failure_reason = failure_reason(s->failure, call, s->output);
    s->run_nanoseconds = time_now() - started;
    return s;
  }

  generated_source source;
  s->reader_error = read_stowed(call, setup.call.output_path, source);
  if (!s->reader_error.empty()) {
    s->run_nanoseconds = time_now() - started;
    return s;
  }

  for (std::size_t k = 0; k < source.resources.size(); ++k) {
    served_resource r;
    r.generated = std::move(source.resources[k]);
    r.name = call.entries[k].name;
    r.rule = call.entries[k].rule;
    r.source_path = call.entries[k].path;
    r.request_path = request_path_of(r.generated.url);
    r.gzip = has_gzip_flag(r.generated.file_flags, r.generated.servlet_flags);
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(r.source_path, ec);
    if (!ec) r.source_size = size;
    if (k + 1 < groups.size()) {
      std::set<std::string> once;
      for (const std::string& file : groups[k]) {
        if (!once.insert(file).second) continue;
        r.read_paths.push_back(include_path(call.input_dir, file));
        r.includes.push_back(shown_include(call, r.read_paths.back()));
      }
    }
    s->flash_bytes += r.generated.bytes.empty() ? 1 : r.generated.bytes.size();
    s->by_path.emplace(r.request_path, s->resources.size());
    s->ran.push_back(r.name);
    s->resources.push_back(std::move(r));
  }
  find_site_hazards(*s, setup);
  s->ok = true;
  s->run_nanoseconds = time_now() - started;
  return s;
}

std::string run_status_text(const site& s) {
  if (!s.stop_reason.empty()) return s.stop_reason;
  if (!s.started) return "pagestow could not be started";
  if (s.signal) return "pagestow was ended by signal " + std::to_string(s.signal);
  return "exit status " + std::to_string(s.exit_status);
}

// pagestow-check: the warnings, the size report, the budget and the manifest of
// one pagestow run, for a build or CI. It runs pagestow on the user's own
// arguments in a directory of its own, or reads the source that a build's run
// of pagestow has just written.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pagestow-check/check_options.h"
#include "helperlib/file_bytes.h"
#include "helperlib/output_writer.h"
#include "helperlib/hazard_report.h"
#include "helperlib/hazards.h"
#include "helperlib/ignored_warnings.h"
#include "helperlib/failure_reason.h"
#include "helperlib/folder_command.h"
#include "helperlib/os_processes.h"
#include "helperlib/pagestow_program.h"
#include "helperlib/run_log.h"
#include "helperlib/private_dir.h"
#include "helperlib/invocation.h"
#include "pagestow-check/report.h"
#include "pagestow-check/review.h"
#include "pagestow-check/warnings.h"
#include "helperlib/request_path.h"
#include "helperlib/stowed.h"
#include "pagestow/rules.h"
#include "pagestow/os_files_and_commands.h"

namespace fs = std::filesystem;

namespace {

// The message when a file this program writes is one that the run reads
// (compared by identity, whatever the spelling), else the empty text.
std::string written_over_input(const check_options& options, const invocation& call,
                               const std::vector<std::string>& read) {
  const std::string no_output;
  const struct {
    const char* option;
    const std::string& path;
  } written[] = {{"--manifest", options.manifest},
                 {"--markdown", options.review.markdown_file},
                 {"--treemap", options.review.treemap},
                 {"-o", call.user_output ? *call.user_output : no_output}};
  // The base manifest of a comparison is read too.
  std::vector<std::string> inputs = read;
  if (!options.review.compare.empty()) inputs.push_back(options.review.compare);
  for (const auto& w : written) {
    file_id out;
    if (w.path.empty() || !file_identity(w.path, out)) continue;
    for (const std::string& path : inputs) {
      file_id in;
      if (file_identity(path, in) && in == out)
        return "pagestow-check: " + std::string(w.option) + " " + w.path + " is a file that the run reads; it is not written\n";
    }
  }
  return std::string();
}

// The whole check once pagestow's source is at source_path.
int check(const check_options& options, const invocation& call, const std::string& source_path,
          writes_in_flight& writes) {
  // An output that holds the same text already is left untouched (its time
  // stays, so nothing that depends on it is rebuilt).
  const auto write_kept = [&writes](const std::string& path, const std::string& text) {
    return write_output(writes, path, text, true);
  };
  // A bad base manifest ends the check before anything is printed or written.
  std::optional<manifest> base;
  if (!read_base(options.review, base)) return 2;
  FILE* const plain = plain_lines(options.review);
  generated_source source;
  std::string error = read_stowed(call, source_path, source);
  if (!error.empty()) {
    std::fprintf(plain, "pagestow-check: the generated source cannot be read: %s\n", error.c_str());
    return 1;
  }

  std::vector<checked_resource> checked;
  std::vector<resource_row> rows;
  for (std::size_t k = 0; k < source.resources.size(); ++k) {
    const generated_resource& g = source.resources[k];
    const invocation_entry& e = call.entries[k];
    checked.push_back(resource_to_check(e, g));
    resource_row row;
    row.url = g.url;
    row.name = e.name;
    row.generated = &g;
    row.gzip = has_gzip_flag(g.file_flags, g.servlet_flags);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(e.path, ec);
    if (!ec) row.original_size = size;
    rows.push_back(std::move(row));
  }

  std::vector<std::vector<std::string>> includes;
  std::vector<hazard> hazards = find_hazards(checked, {call.input_dir, options.device_urls}, &includes);
  mark_ignored(hazards, options.ignores, call.input_dir);
  std::vector<std::string> read = {source_path};
  for (const invocation_entry& e : call.entries) read.push_back(e.path);
  for (const auto& files : includes)
    for (const std::string& file : files) read.push_back(include_path(call.input_dir, file));
  std::string refused = written_over_input(options, call, read);
  if (!refused.empty()) {
    std::fputs(refused.c_str(), plain);
    return 2;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k].includes = std::move(includes[k]);
  // With --format markdown the warnings are in the Markdown too.
  std::fputs(hazards_report(hazards, rows.size()).c_str(), plain);
  if (options.report && !options.review.markdown) std::fputs(size_report(rows, options.sort_by_size).c_str(), stdout);
  std::vector<std::string> paths;
  for (const invocation_entry& e : call.entries) paths.push_back(e.path);
  const std::vector<manifest_warning> listed = listed_warnings(hazards, rows, paths, call.input_dir);
  const int review_status = review(options.review, options.report, rows, hazards, listed, base, write_kept);

  int status = options.warnings_fail && warning_count(hazards) > 0 ? 1 : 0;
  const std::string not_written =
      options.manifest.empty() ? std::string() : write_kept(options.manifest, manifest_json(rows, listed));
  if (!not_written.empty()) {
    std::fprintf(plain, "pagestow-check: cannot write the manifest %s\n", not_written.c_str());
    status = 1;
  }
  if (options.budget) {
    std::string over = budget_failure(rows, *options.budget);
    if (!over.empty()) {
      std::fputs(over.c_str(), plain);
      status = 1;
    }
  }
  return status ? status : review_status;
}

// Runs pagestow in the directory work and checks what it wrote.
int run_and_check(const check_options& options, const std::string& pagestow, running_children& children,
                  private_dir& work, writes_in_flight& writes, const std::atomic<int>& stop_status) {
  invocation call = make_invocation(options.arguments, work.path());
  FILE* const plain = plain_lines(options.review);
  // Refused before anything runs; the include files are known after the run.
  std::vector<std::string> inputs;
  for (const invocation_entry& e : call.entries) inputs.push_back(e.path);
  std::string refused = written_over_input(options, call, inputs);
  if (!refused.empty()) {
    std::fputs(refused.c_str(), plain);
    return 2;
  }
  std::string not_ready = work.ready(fs::path(call.temp_dir).filename().string());
  if (!not_ready.empty()) {
    std::fprintf(plain, "pagestow-check: %s\n", not_ready.c_str());
    return 1;
  }

  // With progress lines, which tell where a run that takes too long stopped.
  const run_control control{&children, options.run_timeout};
  process_result run = run_program(pagestow, call.arguments, control);
  // Ended by a stop: the stopping thread ends the program; what the run left
  // is no failure to show.
  if (run.stopped) return stop_status;
  if (run.started && run.signal == 0 && run.exit_status == 0 && !run.timed_out) {
    const int status = check(options, call, call.output_path, writes);
    // The source goes where the user's -o names it only after a check that passed.
    if (status != 0 || !call.user_output) return status;
    std::string source;
    // Bound by the run's own limits, as the check's own read of it.
    std::string error = read_regular_file(call.output_path, source, std::string::npos);
    if (error.empty()) error = write_output(writes, *call.user_output, source);
    if (error.empty()) return 0;
    std::fprintf(plain, "pagestow-check: cannot write the source %s\n", error.c_str());
    return 1;
  }
  std::string timeout = run.timed_out ? timeout_text(run.output, call, options.run_timeout) : std::string();
  // The user's own arguments: a failure prints what the user's command prints.
  if (run.started && !run.timed_out && call.quiet_arguments != call.arguments) {
    process_result quiet = run_program(pagestow, call.quiet_arguments, control);
    if (quiet.stopped) return stop_status;
    if (quiet.started && (quiet.exit_status != 0 || quiet.signal != 0)) run = quiet;
  }
  if (!run.started) {
    std::fprintf(plain, "pagestow-check: pagestow could not be started: %s\n", pagestow.c_str());
    return 1;
  }
  if (!timeout.empty()) {
    std::fprintf(plain, "pagestow-check: pagestow failed: %s\n", timeout.c_str());
    return 1;
  }
  // Three of pagestow's messages end without a line feed.
  std::fputs(run.output.c_str(), plain);
  if (!run.output.empty() && run.output.back() != '\n') std::fputc('\n', plain);
  if (run.signal != 0)
    std::fprintf(plain, "pagestow-check: pagestow failed: it was ended by signal %d\n", run.signal);
  else
    std::fprintf(plain, "pagestow-check: pagestow failed: exit status %d\n", run.exit_status);
  const std::string reason = run_failure_reason(run.output, call);
  if (!reason.empty()) std::fprintf(plain, "pagestow-check: the reason: %s\n", reason.c_str());
  return 1;
}

// An error that no check foresaw ends the program with one line and exit 2,
// the status of a check that could not be made.
int unexpected(const char* what, FILE* to = stdout) {
  std::fflush(stdout);
  std::fprintf(to, "pagestow-check: unexpected error, nothing checked: %s\n", what);
  return 2;
}

// The check of a source that a build's run of pagestow has written already.
int check_source(const check_options& options, writes_in_flight& writes) {
  // Only the arguments' file table and input directory count; pagestow does not run.
  invocation call = make_invocation(options.arguments, ".");
  call.framed = is_framed(options.source);
  // The source is where the arguments' -o put it already.
  call.user_output.reset();
  return check(options, call, options.source, writes);
}

// Runs pagestow in a directory of its own for the output and gzip's temporary
// files, and checks what it wrote.
int run_in_private_dir(const check_options& options, const char* argv0, running_children& children,
                       private_dir& work, writes_in_flight& writes, const std::atomic<int>& interrupted) {
  std::error_code ec;
  if (!work.make(fs::temp_directory_path(ec).string())) {
    std::fprintf(plain_lines(options.review), "pagestow-check: cannot create a temporary directory\n");
    return 1;
  }
  // pagestow frames its output by ".cpp" anywhere in the output path.
  if (is_framed(work.path())) {
    std::fprintf(plain_lines(options.review), "pagestow-check: the temporary directory %s holds \".cpp\"; set TMPDIR\n",
                 work.path().c_str());
    return 1;
  }
  return run_and_check(options, pagestow_program(options.pagestow, argv0), children, work, writes, interrupted);
}

int checked_main(int argc, char** argv) {
  check_options options;
  std::string error = parse_check_options(argc - 1, argv + 1, options);
  if (error == "help") {
    std::fputs(check_usage().c_str(), stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "pagestow-check: %s\n%s", error.c_str(), check_usage().c_str());
    return 2;
  }

  // A folder in one command becomes pagestow's arguments for its files.
  folder_command folder;
  if (!expand_folder_for("pagestow-check", options.arguments, options.after_dashes, {options.rules, options.excludes}, folder)) return 2;
  // The rules file's ignore lines count as --ignore options, its "GLOB device"
  // lines as --device-url.
  add_rules_lines(folder, options.ignores, options.device_urls);
  if (const std::string unknown = unknown_ignore_kind(options.ignores); !unknown.empty()) {
    std::fprintf(stderr, "pagestow-check: %s\n", unknown.c_str());
    return 2;
  }

  // The runs, their directory and the outputs being written, seen by the
  // stopping thread: they live until the process ends, which is why main ends
  // with std::exit.
  running_children children;
  private_dir work;
  writes_in_flight writes;
  std::atomic<int> interrupted{0};
  on_interrupt([&](int exit_status) {
    // Set before the stop, so that a run it ended sees it.
    interrupted = exit_status;
    children.stop();
    writes.stop();
    work.remove();
    std::_Exit(exit_status);
  });
  int status = 2;
  try {
    status = options.source.empty() ? run_in_private_dir(options, argv[0], children, work, writes, interrupted)
                                    : check_source(options, writes);
  } catch (const std::exception& e) {
    status = unexpected(e.what(), plain_lines(options.review));
  } catch (...) {
    status = unexpected("an unknown exception", plain_lines(options.review));
  }
  work.remove();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no CR LF from a text-mode stream.
  init_process();
  // Once the private directory exists, checked_main catches for itself, so
  // that the directory outlives whatever the stopping thread may still do.
  try {
    return checked_main(argc, argv);
  } catch (const std::exception& e) {
    return unexpected(e.what());
  } catch (...) {
    return unexpected("an unknown exception");
  }
}

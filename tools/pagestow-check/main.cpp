// pagestow-check: the warnings, the size report, the budget and the manifest of
// one pagestow run, for a build or CI. It runs pagestow on the user's own
// arguments in a directory of its own, or reads the source that a build's run
// of pagestow has just written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pagestow-check/check_options.h"
#include "helperlib/file_bytes.h"
#include "helperlib/hazards.h"
#include "helperlib/failure_reason.h"
#include "helperlib/folder_command.h"
#include "helperlib/os_processes.h"
#include "helperlib/invocation.h"
#include "pagestow-check/report.h"
#include "helperlib/request_path.h"
#include "helperlib/stowed.h"
#include "pagestow/rules.h"
#include "pagestow/os_files_and_commands.h"

namespace fs = std::filesystem;

namespace {

// Writes the manifest, leaving a file with the same text untouched (its time
// stays, so nothing that depends on it is rebuilt).
bool write_manifest(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::string old;
  if (fs::exists(path, ec) && read_file(path, old) && old == text) return true;
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

// The directory of the run, made by this program, and the two paths that the
// run makes in it.
std::string work;
std::string work_output;
std::string work_temp;

// Removes what this program made, by name, and then the directory if that left
// it empty: never a whole tree, whatever a path may turn out to name.
void remove_work() {
  std::error_code ignored;
  if (!work_output.empty()) fs::remove(work_output, ignored);
  if (!work_temp.empty()) fs::remove(work_temp, ignored);
  if (!work.empty()) fs::remove(work, ignored);
}

// The whole check once pagestow's source is at source_path.
int check(const check_options& options, const invocation& call, const std::string& source_path) {
  generated_source source;
  std::string error = read_stowed(call, source_path, source);
  if (!error.empty()) {
    std::printf("pagestow-check: the generated source cannot be read: %s\n", error.c_str());
    return 1;
  }

  std::vector<checked_resource> checked;
  std::vector<resource_row> rows;
  for (std::size_t k = 0; k < source.resources.size(); ++k) {
    const generated_resource& g = source.resources[k];
    const invocation_entry& e = call.entries[k];
    const std::string request_path = request_path_of(g.url);
    checked.push_back({e.name, e.path, request_path, &g, e.servlet_from_file});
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
  std::vector<hazard> hazards = find_hazards(checked, call.input_dir, &includes);
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k].includes = std::move(includes[k]);
  std::fputs(hazards_report(hazards, rows.size()).c_str(), stdout);
  if (options.report) std::fputs(size_report(rows, options.sort_by_size).c_str(), stdout);

  int status = options.warnings_fail && warning_count(hazards) > 0 ? 1 : 0;
  if (!options.manifest.empty() && !write_manifest(options.manifest, manifest_json(rows))) {
    std::printf("pagestow-check: cannot write the manifest %s: %s\n", options.manifest.c_str(), std::strerror(errno));
    status = 1;
  }
  if (options.budget) {
    std::string over = budget_failure(rows, *options.budget);
    if (!over.empty()) {
      std::fputs(over.c_str(), stdout);
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no CR LF from a text-mode stream.
  init_process();
  check_options options;
  std::string error = parse_check_options(argc - 1, argv + 1, options);
  if (error == "help") {
    std::fputs(check_usage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "pagestow-check: %s\n%s", error.c_str(), check_usage);
    return 2;
  }

  // A folder in one command becomes pagestow's arguments for its files.
  folder_command folder;
  if (!expand_folder_for("pagestow-check", options.arguments, options.after_dashes, options.rules, folder)) return 2;

  if (!options.source.empty()) {
    // Only the arguments' file table and input directory count; pagestow does not run.
    invocation call = make_invocation(options.arguments, ".");
    call.framed = is_framed(options.source);
    return check(options, call, options.source);
  }

  std::string pagestow = options.pagestow;
  if (pagestow.empty()) {
    std::string self = executable_path();
    if (self.empty()) self = argv[0];
    pagestow = executable_in(fs::path(self).parent_path().string(), "pagestow");
  }
  // A directory of its own for the output and gzip's temporary files.
  std::error_code ec;
  on_interrupt([](int exit_status) {
    remove_work();
    std::_Exit(exit_status);
  });
  std::string dir;
  if (!make_private_dir(fs::temp_directory_path(ec).string(), dir)) {
    std::printf("pagestow-check: cannot create a temporary directory\n");
    return 1;
  }
  work = dir;
  // pagestow frames its output by ".cpp" anywhere in the output path.
  if (is_framed(work)) {
    std::printf("pagestow-check: the temporary directory %s holds \".cpp\"; set TMPDIR\n", work.c_str());
    remove_work();
    return 1;
  }
  invocation call = make_invocation(options.arguments, work);
  work_output = call.output_path;
  work_temp = call.temp_dir;
  fs::create_directory(work_temp, ec);

  // The user's own arguments: a failure prints what the user's command prints.
  process_result run = run_program(pagestow, call.quiet_arguments);
  int status = 1;
  if (!run.started) {
    std::printf("pagestow-check: pagestow could not be started: %s\n", pagestow.c_str());
  } else if (run.signal != 0 || run.exit_status != 0) {
    // Three of pagestow's messages end without a line feed.
    std::fputs(run.output.c_str(), stdout);
    if (!run.output.empty() && run.output.back() != '\n') std::fputc('\n', stdout);
    if (run.signal != 0)
      std::printf("pagestow-check: pagestow failed: it was ended by signal %d\n", run.signal);
    else
      std::printf("pagestow-check: pagestow failed: exit status %d\n", run.exit_status);
    const std::string reason = run_failure_reason(run.output, call);
    if (!reason.empty()) std::printf("pagestow-check: the reason: %s\n", reason.c_str());
  } else {
    status = check(options, call, call.output_path);
  }
  remove_work();
  return status;
}

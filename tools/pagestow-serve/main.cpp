// pagestow-serve: previews a web UI with the bytes the firmware will serve,
// running pagestow on the user's own arguments whenever a file changes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pagestow-serve/options.h"
#include "pagestow-serve/proxy.h"
#include "pagestow-serve/server.h"
#include "pagestow-serve/site.h"
#include "helperlib/folder_command.h"
#include "helperlib/os_processes.h"
#include "pagestow/rules.h"
#include "pagestow/os_files_and_commands.h"

namespace fs = std::filesystem;

namespace {

// The warnings of one run on standard output; the exit status of --check.
int check(const site_settings& setup) {
  std::shared_ptr<site> s = build_site(setup, 1);
  if (!s->ok) {
    // Three of pagestow's messages end without a line feed.
    std::fputs(s->output.c_str(), stdout);
    if (!s->output.empty() && s->output.back() != '\n') std::fputc('\n', stdout);
    if (!s->reader_error.empty()) {
      std::printf("pagestow-serve: the generated source cannot be read: %s\n", s->reader_error.c_str());
    } else {
      std::printf("pagestow-serve: pagestow failed: %s\n", run_status_text(*s).c_str());
      if (!s->failure_reason.empty()) std::printf("pagestow-serve: the reason: %s\n", s->failure_reason.c_str());
    }
    return 1;
  }
  std::fputs(hazards_report(s->hazards, s->resources.size()).c_str(), stdout);
  return warning_count(s->hazards) == 0 ? 0 : 1;
}

// The directory of the run's output and gzip's temporary files, made by this
// program, and the two paths that runs make in it.
std::string work;
std::string work_output;
std::string work_temp;
std::atomic<int> interrupted{0};

// Removes what this program made, by name, and then the directory if that
// left it empty: never a whole tree, whatever a path may turn out to name.
void remove_work() {
  std::error_code ignored;
  if (!work_output.empty()) fs::remove(work_output, ignored);
  if (!work_temp.empty()) fs::remove(work_temp, ignored);
  fs::remove(work, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no CR LF from a text-mode stream.
  init_process();
  serve_options options;
  std::string error = parse_serve_options(argc - 1, argv + 1, options);
  if (error == "help") {
    std::fputs(serve_usage, stdout);
    return 0;
  }
  device_url device;
  if (error.empty() && !options.proxy.empty()) error = parse_device_url(options.proxy, device);
  if (!error.empty()) {
    std::fprintf(stderr, "pagestow-serve: %s\n%s", error.c_str(), serve_usage);
    return 2;
  }

  // A folder in one command becomes pagestow's arguments for its files.
  folder_command folder;
  if (!expand_folder_for("pagestow-serve", options.arguments, options.after_dashes, options.rules, folder)) return 2;

  site_settings setup;
  setup.pagestow = options.pagestow;
  if (setup.pagestow.empty()) {
    std::string self = executable_path();
    if (self.empty()) self = argv[0];
    setup.pagestow = executable_in(fs::path(self).parent_path().string(), "pagestow");
  }

  // A directory of its own for the output and gzip's temporary files.
  std::error_code ec;
  // Ctrl-C stops the server; before it serves (and with --check) it ends the
  // program at once, without leaving the directory behind.
  on_interrupt([](int exit_status) {
    interrupted = exit_status;
    if (stop_serving()) return;
    remove_work();
    std::_Exit(exit_status);
  });
  if (!make_private_dir(fs::temp_directory_path(ec).string(), work)) {
    std::fprintf(stderr, "pagestow-serve: cannot create a temporary directory\n");
    return 1;
  }
  // pagestow frames its output by ".cpp" anywhere in the output path.
  if (is_framed(work)) {
    std::fprintf(stderr, "pagestow-serve: the temporary directory %s holds \".cpp\"; set TMPDIR\n", work.c_str());
    remove_work();
    return 1;
  }
  setup.call = make_invocation(options.arguments, work);
  mark_rules(setup.call, folder);
  work_output = setup.call.output_path;
  work_temp = setup.call.temp_dir;

  int status = options.check ? check(setup) : serve(options, setup);
  remove_work();
  // Ended by a signal: the status a shell expects.
  return interrupted != 0 ? interrupted.load() : status;
}

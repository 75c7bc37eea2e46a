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
#include "helperlib/hazard_report.h"
#include "helperlib/folder_command.h"
#include "helperlib/ignored_warnings.h"
#include "helperlib/os_processes.h"
#include "helperlib/pagestow_program.h"
#include "helperlib/private_dir.h"
#include "pagestow/rules.h"
#include "pagestow/os_files_and_commands.h"

namespace fs = std::filesystem;

namespace {

// The warnings of one run on standard output; the exit status of --check.
int check(const site_settings& setup) {
  std::shared_ptr<site> s = build_site(setup, 1);
  if (!s->ok) {
    // A run that was ended, or never started, printed no message of its own
    // to show (its progress lines at most). Three of pagestow's messages end
    // without a line feed.
    if (s->stop_reason.empty()) std::fputs(s->output.c_str(), stdout);
    if (s->stop_reason.empty() && !s->output.empty() && s->output.back() != '\n') std::fputc('\n', stdout);
    if (!s->reader_error.empty()) {
      std::printf("pagestow-serve: the generated source cannot be read: %s\n", s->reader_error.c_str());
    } else {
      std::printf("pagestow-serve: pagestow failed: %s\n", run_status_text(*s).c_str());
      if (!s->failure_reason.empty()) std::printf("pagestow-serve: the reason: %s\n", s->failure_reason.c_str());
    }
    return 1;
  }
  if (!s->hazards.failure().empty()) {
    std::printf("pagestow-serve: unexpected error, nothing checked: %s\n", s->hazards.failure().c_str());
    return 2;
  }
  std::fputs(hazards_report(s->hazards, s->resources.size()).c_str(), stdout);
  return warning_count(s->hazards) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no CR LF from a text-mode stream.
  init_process();
  serve_options options;
  std::string error = parse_serve_options(argc - 1, argv + 1, options);
  if (error == "help") {
    std::fputs(serve_usage().c_str(), stdout);
    return 0;
  }
  device_url device;
  if (error.empty() && !options.proxy.empty()) error = parse_device_url(options.proxy, device);
  if (!error.empty()) {
    std::fprintf(stderr, "pagestow-serve: %s\n%s", error.c_str(), serve_usage().c_str());
    return 2;
  }

  // A folder in one command becomes pagestow's arguments for its files.
  folder_command folder;
  const std::vector<std::string> given = options.arguments;
  if (!expand_folder_for("pagestow-serve", options.arguments, options.after_dashes, {options.rules, options.excludes}, folder)) return 2;
  site_settings setup;
  // The rules file's ignore lines count as --ignore options, its "GLOB device"
  // lines as --device-url; the folder's look adds them again as they change.
  setup.ignores = options.ignores;
  setup.device_urls = options.device_urls;
  add_rules_lines(folder, setup.ignores, setup.device_urls);
  if (const std::string unknown = unknown_ignore_kind(setup.ignores); !unknown.empty()) {
    std::fprintf(stderr, "pagestow-serve: %s\n", unknown.c_str());
    return 2;
  }
  setup.pagestow = pagestow_program(options.pagestow, argv[0]);
  // The runs and their directory, seen by the stopping thread: they live until
  // the process ends, which is why main ends with std::exit.
  running_children children;
  private_dir work;
  std::atomic<int> interrupted{0};
  setup.control.children = &children;
  setup.control.timeout_seconds = options.run_timeout;
  setup.scratch = &work;

  // A stop ends the running pagestow first and waits for it. While serving,
  // the server then stops and main removes the directory; before (and with
  // --check) the program ends here, without leaving the directory behind.
  on_interrupt([&](int exit_status) {
    interrupted = exit_status;
    children.stop();
    if (stop_serving()) return;
    work.remove();
    std::_Exit(exit_status);
  });
  // A directory of its own for the output and gzip's temporary files.
  std::error_code ec;
  if (!work.make(fs::temp_directory_path(ec).string())) {
    std::fprintf(stderr, "pagestow-serve: cannot create a temporary directory\n");
    std::exit(1);
  }
  // pagestow frames its output by ".cpp" anywhere in the output path.
  if (is_framed(work.path())) {
    std::fprintf(stderr, "pagestow-serve: the temporary directory %s holds \".cpp\"; set TMPDIR\n",
                 work.path().c_str());
    work.remove();
    std::exit(1);
  }
  setup.call = make_invocation(options.arguments, work.path());
  mark_rules(setup.call, folder);
  // The folder is walked again as it changes.
  if (folder.used)
    setup.folder =
        std::make_shared<folder_source>(folder_source{given, {options.rules, options.excludes}, work.path(), folder,
                                                      options.arguments, options.ignores, options.device_urls});

  int status = 2;
  try {
    status = options.check ? check(setup) : serve(options, setup);
  } catch (const std::exception& e) {
    std::printf("pagestow-serve: unexpected error: %s\n", e.what());
  } catch (...) {
    std::printf("pagestow-serve: unexpected error\n");
  }
  children.stop();
  work.remove();
  std::fflush(stdout);
  // Ended by a signal: the status a shell expects.
  std::exit(interrupted != 0 ? interrupted.load() : status);
}
